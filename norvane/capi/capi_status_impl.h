// The body of capi::Guard (a template, so that each call inlines its own body).
#pragma once

#include <exception>
#include <new>

#include "norvane/frontend/file_format.h"
#include "norvane/host/exception.h"

namespace norvane::capi {

// The status of each of the codec's errors.
constexpr int FormatStatus(TFormatError Code) {
  switch (Code) {
    case feVersion:
      return NV_E_FORMAT_VERSION;
    case feMode:
      return NV_E_FORMAT_MODE;
    case feReserved:
      return NV_E_FORMAT_RESERVED;
    case feLength:
      return NV_E_FORMAT_LENGTH;
    case feTruncated:
      return NV_E_FORMAT_TRUNCATED;
    case feTrailing:
      return NV_E_FORMAT_TRAILING;
    case feFill:
      return NV_E_FORMAT_FILL;
    case feLineHeader:
      return NV_E_FORMAT_LINE_HEADER;
    case feLineSize:
      return NV_E_FORMAT_LINE_SIZE;
    case feTooLong:
      return NV_E_FORMAT_TOO_LONG;
    case feSequence:
      return NV_E_FORMAT_SEQUENCE;
    case feUnknownForm:
      return NV_E_FORMAT_UNKNOWN;
  }
  // Only a value that no case lists gets here; it still yields a failure code, so Guard cannot
  // report success for it.
  return NV_E_FORMAT_SEQUENCE;
}

template <class TBody>
int Guard(TBody&& Body) noexcept {
  try {
    // A status that Body returns is passed on as it is, without Fail, so Body must record its own
    // message for a failure it returns instead of throwing.
    return Body();
  } catch (const EFormatError& E) {
    // An error with code feLength, for example, becomes NV_E_FORMAT_LENGTH (-19), which Fail
    // records and returns.
    return Fail(FormatStatus(E.Code()), E.Message());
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
    // The first handler that matches wins, so a kind derived from Exception needs its handler
    // above this one to keep its own status.
    return Fail(NV_E_EXCEPTION, E.Message());
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so below the next handler it would come out as
    // NV_E_UNKNOWN.
    return Fail(NV_E_NO_MEMORY, "Out of memory");
  } catch (const std::exception& E) {
    return Fail(NV_E_UNKNOWN, E.what());
  } catch (...) {
    return Fail(NV_E_UNKNOWN, "Unknown failure");
  }
}

}  // namespace norvane::capi
