// The parts of the compiled module norvane._native that its files share: the libraries'
// function tables, the errors, the buffers, the handles, and calls with the interpreter's lock
// released. native_module.cpp says what the module is.
#pragma once

#ifndef Py_LIMITED_API
#define Py_LIMITED_API 0x030B0000
#endif
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cerrno>
#include <cstring>

#include "norvane/age/norvane_age.h"
#include "norvane/capi/norvane_c.h"
#include "norvane/host/secure_wipe.h"

namespace norvane::python {

// Calls on up to this many bytes keep the interpreter's lock: releasing and taking it again
// would cost more than the work.
constexpr Py_ssize_t kQuickLimit = 4096;
// The piece of a long call between two checks for signals.
constexpr size_t kPiece = size_t{1} << 20;

inline void Wipe(void* data, size_t size) {
  if (size) norvane::detail::SecureWipe(data, size, 0);
}

// ---- the libraries' functions ---------------------------------------------------------------

// The functions the module calls, one per line (clang-format leaves the lists alone).
// clang-format off
#define NV_REQUIRED(X) \
  X(nv_status_name) \
  X(nv_last_error_message) \
  X(nv_api_version) \
  X(nv_host_version) \
  X(nv_library_name) \
  X(nv_package_version) \
  X(nv_cpu_path) \
  X(nv_cipher_create) \
  X(nv_cipher_destroy) \
  X(nv_cipher_set_mode) \
  X(nv_cipher_get_mode) \
  X(nv_cipher_set_iv) \
  X(nv_cipher_get_iv) \
  X(nv_cipher_encrypt_buffer) \
  X(nv_cipher_decrypt_buffer) \
  X(nv_cipher_string_size) \
  X(nv_cipher_encrypt_string) \
  X(nv_cipher_decrypt_string) \
  X(nv_cipher_encrypt_stream) \
  X(nv_cipher_decrypt_stream) \
  X(nv_cipher_encrypt_file) \
  X(nv_cipher_decrypt_file) \
  X(nv_mode_is_chained) \
  X(nv_guess_form) \
  X(nv_codec_bound) \
  X(nv_reader_create) \
  X(nv_reader_destroy) \
  X(nv_reader_update) \
  X(nv_reader_header) \
  X(nv_reader_set_tail) \
  X(nv_reader_finish) \
  X(nv_encrypt_stream) \
  X(nv_decrypt_stream) \
  X(nv_sha1_create) \
  X(nv_sha1_destroy) \
  X(nv_sha1_clone) \
  X(nv_sha1_update) \
  X(nv_sha1_final) \
  X(nv_sha1_digest) \
  X(nv_blowfish_create) \
  X(nv_blowfish_destroy) \
  X(nv_blowfish_init) \
  X(nv_blowfish_init_str) \
  X(nv_blowfish_reset) \
  X(nv_blowfish_burn) \
  X(nv_blowfish_encrypt_ecb_blocks) \
  X(nv_blowfish_decrypt_ecb_blocks) \
  X(nv_blowfish_encrypt_cbc) \
  X(nv_blowfish_decrypt_cbc) \
  X(nv_blowfish_encrypt_cfb8) \
  X(nv_blowfish_decrypt_cfb8) \
  X(nv_table_cell) \
  X(nv_table_save) \
  X(nv_mode_from_name) \
  X(nv_decrypt_stream_checked) \
  X(nv_set_cpu_path) \
  X(nv_cpu_names_refused) \
  X(nv_sha1_burn)

#define NV_AGE(X) \
  X(nv_age_last_error_message) \
  X(nv_age_api_version) \
  X(nv_age_recipient_check) \
  X(nv_age_writer_create) \
  X(nv_age_writer_destroy) \
  X(nv_age_writer_add_recipient) \
  X(nv_age_writer_set_passphrase) \
  X(nv_age_writer_set_armor) \
  X(nv_age_writer_start) \
  X(nv_age_writer_write) \
  X(nv_age_writer_finish)
// clang-format on

#define NV_DECLARE(name) decltype(&::name) name = nullptr;
struct Library {
  NV_REQUIRED(NV_DECLARE)
};
struct AgeLibrary {
  NV_AGE(NV_DECLARE)
};
#undef NV_DECLARE

extern Library nv;
extern AgeLibrary age;
extern bool nv_loaded;
extern bool age_loaded;
extern PyObject* error_factory;  // (code, message, filename) -> the exception to raise
extern PyObject* loader;         // () -> None: loads the library (the package's search)

// Loads the library on first use through the package's loader.
bool NeedLibrary();

// ---- errors ---------------------------------------------------------------------------------

// Raises the package's exception for status, with message, through the factory that the
// package registered (norvane._errors.error_for); the library's last message for Raise.
PyObject* RaiseWith(int status, const char* message, PyObject* filename);
PyObject* Raise(int status, PyObject* filename = nullptr);
PyObject* RaiseAge(int status);
PyObject* RaiseClosed();

// ---- buffers --------------------------------------------------------------------------------

// A read-only input: a buffer read in place, or a str as its UTF-8 bytes (where allowed).
struct Input {
  Py_buffer view{};
  bool has_view = false;
  const char* data = nullptr;
  Py_ssize_t size = 0;

  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (has_view) PyBuffer_Release(&view);
  }

  // what: "a bytes-like object"; text: whether a str is taken.
  bool Take(PyObject* object, bool text) {
    if (PyBytes_CheckExact(object)) {  // the common case, without the buffer protocol's cost
      char* bytes = nullptr;
      if (PyBytes_AsStringAndSize(object, &bytes, &size) != 0) return false;
      data = bytes;
      return true;
    }
    if (PyUnicode_Check(object)) {
      if (!text) {
        PyErr_SetString(PyExc_TypeError, "a bytes-like object is required, not 'str'");
        return false;
      }
      data = PyUnicode_AsUTF8AndSize(object, &size);
      return data != nullptr;
    }
    if (!PyObject_CheckBuffer(object)) {
      PyObject* name = PyType_GetName(Py_TYPE(object));
      PyErr_Format(PyExc_TypeError, "a bytes-like object%s is required, not '%U'",
                   text ? " or str" : "", name);
      Py_XDECREF(name);
      return false;
    }
    if (PyObject_GetBuffer(object, &view, PyBUF_C_CONTIGUOUS) != 0) {
      if (PyErr_ExceptionMatches(PyExc_BufferError) || PyErr_ExceptionMatches(PyExc_ValueError)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_BufferError, "the buffer must be C-contiguous");
      }
      return false;
    }
    has_view = true;
    data = static_cast<const char*>(view.buf);
    size = view.len;
    return true;
  }
};

// A writable buffer, written in place (it cannot be resized while held).
struct Output {
  Py_buffer view{};
  bool has_view = false;
  char* data = nullptr;
  Py_ssize_t size = 0;

  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() {
    if (has_view) PyBuffer_Release(&view);
  }

  bool Take(PyObject* object) {
    if (PyBytes_Check(object) || PyUnicode_Check(object)) {
      PyErr_SetString(PyExc_TypeError,
                      "an in-place operation needs a writable buffer such as a bytearray");
      return false;
    }
    if (!PyObject_CheckBuffer(object)) {
      PyObject* name = PyType_GetName(Py_TYPE(object));
      PyErr_Format(PyExc_TypeError, "a writable bytes-like object is required, not '%U'", name);
      Py_XDECREF(name);
      return false;
    }
    if (PyObject_GetBuffer(object, &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) != 0) {
      PyErr_Clear();
      if (PyObject_GetBuffer(object, &view, PyBUF_C_CONTIGUOUS) == 0) {
        PyBuffer_Release(&view);
        PyErr_SetString(PyExc_TypeError, "an in-place operation needs a writable buffer");
      } else {
        PyErr_Clear();
        PyErr_SetString(PyExc_BufferError, "the buffer must be C-contiguous");
      }
      return false;
    }
    has_view = true;
    data = static_cast<char*>(view.buf);
    size = view.len;
    return true;
  }
};

// Memory of the module's own (wiped when freed).
struct Scratch {
  char* data = nullptr;
  size_t size = 0;
  Scratch() = default;
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    if (data) {
      Wipe(data, size);
      PyMem_Free(data);
    }
  }
  bool Allocate(size_t count) {
    size = count ? count : 1;
    data = static_cast<char*>(PyMem_Malloc(size));
    if (!data) PyErr_NoMemory();
    return data != nullptr;
  }
};

// A new bytes object of size bytes to write into before it is returned.
PyObject* NewBytes(Py_ssize_t size, char** data);
PyObject* BytesOf(const char* data, size_t size);
// A path given as str, bytes or os.PathLike, in the file system's encoding, without a zero.
bool Path(PyObject* object, PyObject** encoded);

// ---- handles --------------------------------------------------------------------------------

enum Kind { kCipher, kBlowfish, kAgeWriter };

struct CallState;

struct Handle {
  PyObject_HEAD void* pointer;
  int kind;
  PyObject* sink;   // an age writer's output object
  CallState* call;  // an age writer's call in progress (its callback's state)
};

extern PyTypeObject* handle_type;
extern PyType_Spec handle_spec;
PyObject* NewHandle(int kind, void* pointer);

// The live pointer of a handle of kind; raises for another object or a closed handle.
template <typename T>
T* Live(PyObject* object, int kind) {
  if (!PyObject_TypeCheck(object, handle_type) || reinterpret_cast<Handle*>(object)->kind != kind) {
    PyErr_SetString(PyExc_TypeError, "not a handle of the right kind");
    return nullptr;
  }
  void* pointer = reinterpret_cast<Handle*>(object)->pointer;
  if (!pointer) RaiseClosed();
  return static_cast<T*>(pointer);
}

// ---- calls with the lock released, and their callbacks --------------------------------------

// One call into a library during which callbacks may run: the thread state saved while the
// interpreter's lock is released, and the first exception a callback raised.
struct CallState {
  PyThreadState* saved = nullptr;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;

  CallState() = default;
  CallState(const CallState&) = delete;
  CallState& operator=(const CallState&) = delete;
  ~CallState() {
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
  }
  bool Failed() const { return type != nullptr; }
  void Release() { saved = PyEval_SaveThread(); }
  void Acquire() {
    PyEval_RestoreThread(saved);
    saved = nullptr;
  }
  // Keeps the exception set now (lock held); the library's call then fails.
  void Keep() {
    if (!type) {
      PyErr_Fetch(&type, &value, &traceback);
    } else {
      PyErr_Clear();
    }
  }
  // After the call (lock held): raises what a callback raised; true when there was one.
  bool RaiseKept() {
    if (!type) return false;
    PyErr_Restore(type, value, traceback);
    type = value = traceback = nullptr;
    return true;
  }
  // Inside a callback (lock released): checks for signals; false (kept) when one raised.
  bool Signals() {
    Acquire();
    bool good = PyErr_CheckSignals() == 0;
    if (!good) Keep();
    Release();
    return good;
  }
};

// A stream for the library: a Python object (read_into, write, seek, size, set_size) or a
// file descriptor read and written directly (signals are checked at every call).
struct Stream {
  CallState* call;
  PyObject* object;
  int fd;
  nv_stream_callbacks callbacks;
};

// A stream over a Python object, or over a file descriptor when object is an int.
bool MakeStream(PyObject* object, CallState* call, Stream* s);
// Ends a call with callbacks: raises what a callback raised, else the status's error.
PyObject* Finish(CallState* call, int status, PyObject* filename = nullptr);

// Runs work() with the interpreter's lock released when size is beyond the quick limit.
template <typename Work>
int Run(Py_ssize_t size, Work work) {
  if (size <= kQuickLimit) return work();
  int status;
  Py_BEGIN_ALLOW_THREADS status = work();
  Py_END_ALLOW_THREADS return status;
}

// Runs work(offset, count) over size bytes in pieces of kPiece with the lock released,
// checking for signals in between; a status or a raised signal ends it.
template <typename Work>
PyObject* RunPieces(size_t size, Work work) {
  if (static_cast<Py_ssize_t>(size) <= kQuickLimit) {
    int status = work(0, size);
    if (status != NV_OK) return Raise(status);
    Py_RETURN_NONE;
  }
  for (size_t at = 0; at < size; at += kPiece) {
    size_t count = size - at < kPiece ? size - at : kPiece;
    int status;
    Py_BEGIN_ALLOW_THREADS status = work(at, count);
    Py_END_ALLOW_THREADS if (status != NV_OK) return Raise(status);
    if (at + count < size && PyErr_CheckSignals() != 0) return nullptr;
  }
  Py_RETURN_NONE;
}

// ---- the module's functions, by file --------------------------------------------------------

#define NV_FN(name, function, flags) \
  { name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)), flags, nullptr }

extern PyMethodDef kLibraryMethods[];   // native_library.cpp
extern PyMethodDef kSupportMethods[];   // native_support.cpp
extern PyMethodDef kCipherMethods[];    // native_cipher.cpp
extern PyMethodDef kSha1Methods[];      // native_sha1.cpp
extern PyMethodDef kBlowfishMethods[];  // native_blowfish.cpp
extern PyMethodDef kAgeMethods[];       // native_age.cpp
extern PyTypeObject* sha1_type;
extern PyType_Spec sha1_spec;

}  // namespace norvane::python
