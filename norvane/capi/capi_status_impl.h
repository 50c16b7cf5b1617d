// The body of capi::Guard (a template, so that each call inlines its own body).
#pragma once

#include <exception>
#include <new>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include "norvane/host/exception.h"

namespace norvane::capi {

template <class TBody>
int Guard(TBody&& Body) {
  try {
    return Body();
  } catch (const EConvertError& E) {
    return Fail(NV_E_CONVERT, E.Message());
  } catch (const EReadError& E) {
    return Fail(NV_E_READ, E.Message());
  } catch (const EWriteError& E) {
    return Fail(NV_E_WRITE, E.Message());
  } catch (const EFOpenError& E) {
    return Fail(NV_E_FOPEN, E.Message());
  } catch (const EFCreateError& E) {
    return Fail(NV_E_FCREATE, E.Message());
  } catch (const EStreamError& E) {
    return Fail(NV_E_STREAM, E.Message());
  } catch (const Exception& E) {
    return Fail(NV_E_EXCEPTION, E.Message());
  } catch (const std::bad_alloc&) {
    return Fail(NV_E_NO_MEMORY, "Out of memory");
  } catch (const std::exception& E) {
    return Fail(NV_E_UNKNOWN, E.what());
#if defined(__GLIBCXX__)
  } catch (abi::__forced_unwind&) {
    // A thread ended by pthread_exit or pthread_cancel (inside a callback of the caller, say)
    // unwinds through here; swallowing that unwind aborts the process.
    throw;
#endif
  } catch (...) {
    return Fail(NV_E_UNKNOWN, "Unknown failure");
  }
}

}  // namespace norvane::capi
