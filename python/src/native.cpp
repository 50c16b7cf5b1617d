// norvane._native: the Python package's bridge to the C interface of a norvane library and of
// the age writer, both loaded at run time (so that NORVANE_LIBRARY may choose norvane40 or
// norvane30). Built against the stable ABI of Python 3.11, so that one build serves every
// later interpreter.
//
// Buffers come in through the buffer protocol and are read in place. Calls on more than
// kQuickLimit bytes release the interpreter's lock; the long ones run in pieces, or through
// stream callbacks, that check for signals in between. An exception raised by a Python
// callback fails the library's call and is raised again, unchanged, when that call returns.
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

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Calls on up to this many bytes keep the interpreter's lock: releasing and taking it again
// would cost more than the work.
constexpr Py_ssize_t kQuickLimit = 4096;
// The piece of a long call between two checks for signals.
constexpr size_t kPiece = size_t{1} << 20;

// An empty buffer may come with a null pointer, and SecureWipe hands its pointer straight to
// memset, so a size of 0 returns before that call.
void Wipe(void* data, size_t size) {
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

// Kept apart from NV_REQUIRED because these functions come from a second library with a loaded
// flag of its own. Each name is expanded twice, once into a typed field of AgeLibrary and once
// into a lookup in FillAge, so a name added here is declared and resolved without further code.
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
// One pointer per listed name, null until it is resolved. decltype(&::name) takes the type from
// the C header without evaluating anything, so the module gets checked signatures but needs no
// link to the library itself.
struct Library {
  NV_REQUIRED(NV_DECLARE)
};
struct AgeLibrary {
  NV_AGE(NV_DECLARE)
};
#undef NV_DECLARE

// The live table, filled in one assignment by LoadInto. Code reaches these pointers after
// NeedLibrary, or through a live handle, which can exist only once the library was loaded; before
// that the fields are null and must not be called.
Library nv;
AgeLibrary age;
bool nv_loaded = false;
bool age_loaded = false;
// This and loader are owned references, null until SetHooks runs. RaiseWith falls back to
// RuntimeError without a factory, and NeedLibrary refuses to go on without a loader.
PyObject* error_factory = nullptr;  // (code, message, filename) -> the exception to raise
PyObject* loader = nullptr;         // () -> None: loads the library (the package's search)

// Returns the system's handle, or null with a new text object in *problem that the caller has to
// release.
void* OpenLibrary(const char* path, PyObject** problem) {
#ifdef _WIN32
  void* handle = reinterpret_cast<void*>(LoadLibraryA(path));
  if (!handle) *problem = PyUnicode_FromFormat("error %lu", GetLastError());
#else
  // RTLD_NOW makes an unresolved dependency fail here, where it can be reported, instead of in the
  // middle of a later call. RTLD_LOCAL keeps the library's symbols out of the global scope, so
  // they are reached through this handle alone.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // The message belongs to the latest dl call, so it is turned into a Python object at once;
    // dlerror may also have nothing to say, hence the fallback text.
    const char* why = dlerror();
    *problem = PyUnicode_DecodeFSDefault(why ? why : "cannot be loaded");
  }
#endif
  return handle;
}

void CloseLibrary(void* handle) {
#ifdef _WIN32
  FreeLibrary(reinterpret_cast<HMODULE>(handle));
#else
  dlclose(handle);
#endif
}

// Looks one exported name up and stores it in a function pointer of the type that out has. A
// missing name returns false, sets no Python exception and leaves *out as it was.
template <typename Function>
bool Resolve(void* handle, const char* name, Function* out) {
#ifdef _WIN32
  FARPROC symbol = GetProcAddress(reinterpret_cast<HMODULE>(handle), name);
#else
  void* symbol = dlsym(handle, name);
#endif
  if (!symbol) return false;
  // GetProcAddress and dlsym give a generic pointer, and a direct cast from an object pointer to a
  // function pointer is not guaranteed by C++. The bits are copied instead, and a platform where
  // the two sizes differ fails to build.
  static_assert(sizeof(symbol) == sizeof(*out));
  std::memcpy(out, &symbol, sizeof(*out));
  return true;
}

// load(path) and load_age(path): opens the library and resolves every function; OSError with
// the loader's message when it does not open, LookupError(name) for a missing function.
template <typename Table>
PyObject* LoadInto(PyObject* arg, Table* table, bool* loaded,
                   void (*fill)(void*, Table*, const char**)) {
  // A second load is a no-op even for another path: the library that was loaded first stays for
  // the life of the process, and handles made from it stay valid.
  if (*loaded) Py_RETURN_NONE;
  PyObject* encoded = nullptr;
  // Accepts str, bytes or a path-like object and gives a new bytes reference in the file system's
  // encoding, which is released as soon as the library has been opened.
  if (!PyUnicode_FSConverter(arg, &encoded)) return nullptr;
  PyObject* problem = nullptr;
  void* handle = OpenLibrary(PyBytes_AsString(encoded), &problem);
  Py_DECREF(encoded);
  if (!handle) {
    PyErr_SetObject(PyExc_OSError, problem);
    Py_XDECREF(problem);
    return nullptr;
  }
  // Names are resolved into a local table that is copied over the global one only when it is
  // complete. A library that lacks a function therefore leaves the global table and its flag
  // untouched, and another path can still be tried.
  Table found;
  const char* missing = nullptr;
  fill(handle, &found, &missing);
  // The name in missing is a string literal made by the macro in this module, not memory of the
  // library, so it can still be read after the library is closed.
  if (missing) {
    CloseLibrary(handle);
    PyErr_SetString(PyExc_LookupError, missing);
    return nullptr;
  }
  *table = found;
  *loaded = true;  // never closed: the package's objects live as long as the interpreter
  Py_RETURN_NONE;
}

// The test of *missing comes first, so the first absent name sticks and the rest of the list is
// skipped. If nv_cpu_path were absent, nv_cipher_create and all names after it would not be looked
// up, and the LookupError would name nv_cpu_path.
#define NV_RESOLVE(name) \
  if (!*missing && !Resolve(handle, #name, &table->name)) *missing = #name;
void FillLibrary(void* handle, Library* table, const char** missing) {
  NV_REQUIRED(NV_RESOLVE)
}
void FillAge(void* handle, AgeLibrary* table, const char** missing){NV_AGE(NV_RESOLVE)}
#undef NV_RESOLVE

PyObject* Load(PyObject*, PyObject* arg) {
  return LoadInto(arg, &nv, &nv_loaded, FillLibrary);
}
PyObject* LoadAge(PyObject*, PyObject* arg) {
  return LoadInto(arg, &age, &age_loaded, FillAge);
}

// Loads the library on first use through the package's loader.
bool NeedLibrary() {
  // Later calls end here after one test of a flag. The functions that create a handle or need none
  // ask this first; those that are given a live handle can leave it out.
  if (nv_loaded) return true;
  if (!loader) {
    PyErr_SetString(PyExc_RuntimeError, "the norvane library is not loaded");
    return false;
  }
  // The hook's result object is dropped and only a raised exception counts as failure, so the hook
  // must have called load() by the time it returns normally.
  PyObject* done = PyObject_CallNoArgs(loader);
  Py_XDECREF(done);
  return done != nullptr;
}

// ---- errors ---------------------------------------------------------------------------------

// Raises the package's exception for status, with message, through the factory that the
// package registered (norvane._errors.error_for).
PyObject* RaiseWith(int status, const char* message, PyObject* filename) {
  // Decoding with "replace" keeps a message that is not valid UTF-8 from raising a decoding error
  // in place of the error being reported.
  PyObject* text =
      PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(strlen(message)), "replace");
  if (!text) return nullptr;
  // Before the package has registered its factory the text is still raised, as a plain
  // RuntimeError, and the status number is dropped.
  if (!error_factory) {
    PyErr_SetObject(PyExc_RuntimeError, text);
    Py_DECREF(text);
    return nullptr;
  }
  // The factory builds the exception object and so decides its class. A null filename reaches it
  // as None, since "O" cannot carry a null pointer.
  PyObject* error =
      PyObject_CallFunction(error_factory, "iOO", status, text, filename ? filename : Py_None);
  Py_DECREF(text);
  if (!error) return nullptr;
  // The object is raised under its own type, whichever class the factory chose. Every path of this
  // function returns nullptr, so callers can write "return Raise(status)".
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
  Py_DECREF(error);
  return nullptr;
}

// Uses the library's last message, or an empty one when the table is not filled or the library
// gives none; the status still reaches the factory in both cases.
PyObject* Raise(int status, PyObject* filename = nullptr) {
  const char* message = nv.nv_last_error_message ? nv.nv_last_error_message() : nullptr;
  return RaiseWith(status, message ? message : "", filename);
}

PyObject* RaiseAge(int status) {
  const char* message = age.nv_age_last_error_message();
  return RaiseWith(status, message ? message : "", nullptr);
}

// Goes through the same factory with the invalid-argument status, so that using a closed object
// raises the same class as an argument which this module refuses.
PyObject* RaiseClosed() {
  return RaiseWith(NV_E_INVALID_ARGUMENT, "operation on a closed norvane object", nullptr);
}

// set_hooks(error_factory, loader): the package's exceptions and its library search.
PyObject* SetHooks(PyObject*, PyObject* args) {
  PyObject *factory, *load;
  if (!PyArg_ParseTuple(args, "OO", &factory, &load)) return nullptr;
  // The new references are stored before the old ones are dropped. Dropping a reference can run
  // Python code, and that code may come back into this module and use the hooks, which must then
  // be the new ones.
  PyObject* old_factory = error_factory;
  PyObject* old_loader = loader;
  error_factory = Py_NewRef(factory);
  loader = Py_NewRef(load);
  Py_XDECREF(old_factory);
  Py_XDECREF(old_loader);
  Py_RETURN_NONE;
}

// ---- buffers --------------------------------------------------------------------------------

// A read-only input: a buffer read in place, or a str as its UTF-8 bytes (where allowed).
struct Input {
  // Filled only when the buffer protocol was used. For bytes and str, data points into the object
  // itself, so the caller's reference to that object must outlast the Input.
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
    // Only exact bytes take this shortcut; a subclass falls through to the buffer protocol below.
    // The pointer goes straight into the object and there is nothing to release.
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
      // The UTF-8 form is cached inside the str object, so the pointer lives as long as the str
      // and nothing is freed here. Text that has no UTF-8 form, such as a lone surrogate, gives
      // null with the exception set.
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
    // The library needs one unbroken run of bytes. A view with a step, such as memoryview(b)[::2],
    // does not have one and is refused instead of being copied.
    if (PyObject_GetBuffer(object, &view, PyBUF_C_CONTIGUOUS) != 0) {
      // Exporters report a layout they cannot serve in more than one way; these two kinds are
      // given one message, while any other exception passes through unchanged.
      if (PyErr_ExceptionMatches(PyExc_BufferError) || PyErr_ExceptionMatches(PyExc_ValueError)) {
        PyErr_Clear();
        PyErr_SetString(PyExc_BufferError, "the buffer must be C-contiguous");
      }
      return false;
    }
    has_view = true;
    // view.len counts bytes, not items: an array of four 2-byte numbers gives a size of 8.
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
    // Immutable objects are refused first so that the message can name a remedy; a bytes object
    // would otherwise fail further down with a less helpful one.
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
    // A failed request for a writable view does not say which condition failed. A second request
    // without the writable flag tells them apart: if it succeeds the buffer is read-only, if it
    // fails too the layout is to blame.
    if (PyObject_GetBuffer(object, &view, PyBUF_WRITABLE | PyBUF_C_CONTIGUOUS) != 0) {
      PyErr_Clear();
      if (PyObject_GetBuffer(object, &view, PyBUF_C_CONTIGUOUS) == 0) {
        // The probe's view is released on the spot, because has_view is still false and the
        // destructor would not release it.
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
  // Holds text that must not stay behind in freed memory. Allocate is meant for one call per
  // object, as a second would lose the first block, and the destructor has to run with the
  // interpreter's lock held because PyMem_Free needs it.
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
    // A request for 0 becomes 1 byte, so success means a non-null pointer with at least one
    // writable byte. size keeps the rounded figure, so code that needs the requested capacity must
    // pass its own number.
    size = count ? count : 1;
    data = static_cast<char*>(PyMem_Malloc(size));
    if (!data) PyErr_NoMemory();
    return data != nullptr;
  }
};

// A new bytes object of size bytes to write into before it is returned.
PyObject* NewBytes(Py_ssize_t size, char** data) {
  // The contents are uninitialised, so the caller fills all of them before any Python code can see
  // the object. For a size of 0 the interpreter may hand out its shared empty object, into which
  // nothing may be written.
  PyObject* result = PyBytes_FromStringAndSize(nullptr, size);
  if (result) *data = PyBytes_AsString(result);
  return result;
}

// A bytes object of data, wiping the bytes object when its creation fails half-way is moot.
PyObject* BytesOf(const char* data, size_t size) {
  return PyBytes_FromStringAndSize(data, static_cast<Py_ssize_t>(size));
}

// On success *encoded is a new bytes reference that the caller must release; on failure an
// exception is set and there is nothing to release.
bool Path(PyObject* object, PyObject** encoded) {
  if (!PyUnicode_FSConverter(object, encoded)) return false;
  // The C functions read up to the first zero byte, so a name holding one would be cut short
  // without notice. For "a", a zero byte and "b", strlen gives 1 and the object's size is 3, which
  // is refused.
  if (static_cast<Py_ssize_t>(strlen(PyBytes_AsString(*encoded))) != PyBytes_Size(*encoded)) {
    Py_CLEAR(*encoded);
    PyErr_SetString(PyExc_ValueError, "embedded null byte");
    return false;
  }
  return true;
}

// wipe(buffer): overwrites a writable buffer with zero bytes (a wipe the compiler keeps).
PyObject* WipeBuffer(PyObject*, PyObject* arg) {
  Output buffer;
  if (!buffer.Take(arg)) return nullptr;
  Wipe(buffer.data, static_cast<size_t>(buffer.size));
  Py_RETURN_NONE;
}

// ---- handles --------------------------------------------------------------------------------

enum Kind { kCipher, kBlowfish, kAgeWriter };

struct CallState;

// One library object as Python sees it. kind selects the matching destroy function and is checked
// by Live before the pointer is cast, and a null pointer means closed. The sink reference is owned
// and is dropped when the handle is freed, not when it is closed.
struct Handle {
  PyObject_HEAD void* pointer;
  int kind;
  PyObject* sink;   // an age writer's output object
  // Points at a local of AgeWriterCall, which sets it just before the library call and clears it
  // right after, so it is null whenever no start, write or finish is running.
  CallState* call;  // an age writer's call in progress (its callback's state)
};

// Null until ModuleExec creates the type; NewHandle allocates with it and Live compares against
// it.
PyTypeObject* handle_type = nullptr;

void Destroy(Handle* self) {
  // The field is cleared before the library's function runs, so destroying twice, by close() and
  // then by deallocation, frees the object once.
  void* pointer = self->pointer;
  self->pointer = nullptr;
  if (!pointer) return;
  switch (self->kind) {
    case kCipher:
      nv.nv_cipher_destroy(static_cast<nv_cipher*>(pointer));
      break;
    case kBlowfish:
      nv.nv_blowfish_destroy(static_cast<nv_blowfish*>(pointer));
      break;
    case kAgeWriter:
      age.nv_age_writer_destroy(static_cast<nv_age_writer*>(pointer));
      break;
  }
}

void HandleDealloc(PyObject* object) {
  Handle* self = reinterpret_cast<Handle*>(object);
  // Instances of a heap type own a reference to their type. It is read before the memory goes and
  // dropped last, since the type may disappear with its final instance.
  PyTypeObject* type = Py_TYPE(object);
  Destroy(self);
  Py_CLEAR(self->sink);
  PyObject_Free(object);
  Py_DECREF(type);
}

PyObject* HandleClose(PyObject* object, PyObject*) {
  Handle* self = reinterpret_cast<Handle*>(object);
  if (self->call) {  // from a callback of its own call: the library still uses the object
    PyErr_SetString(PyExc_RuntimeError, "the object is in a call: it cannot be closed now");
    return nullptr;
  }
  Destroy(self);
  Py_RETURN_NONE;
}

PyObject* HandleClosed(PyObject* object, void*) {
  return PyBool_FromLong(reinterpret_cast<Handle*>(object)->pointer == nullptr);
}

PyMethodDef handle_methods[] = {
    {"close", HandleClose, METH_NOARGS, "Frees the library's object (wiping it)."},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef handle_getset[] = {{"closed", HandleClosed, nullptr, "True after close().", nullptr},
                               {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot handle_slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(HandleDealloc)},
                              {Py_tp_methods, handle_methods},
                              {Py_tp_getset, handle_getset},
                              {Py_tp_doc, const_cast<char*>("One object of the norvane library.")},
                              {0, nullptr}};

// Without Py_TPFLAGS_BASETYPE the type cannot be subclassed from Python, so an object of this type
// has exactly the layout of Handle.
PyType_Spec handle_spec = {"norvane._native.Handle", sizeof(Handle), 0, Py_TPFLAGS_DEFAULT,
                           handle_slots};

// Takes over pointer only when it succeeds. On null the library's object still belongs to the
// caller, who has to destroy it, as each creating function here does.
PyObject* NewHandle(int kind, void* pointer) {
  Handle* self = PyObject_New(Handle, handle_type);
  if (!self) return nullptr;
  // PyObject_New leaves the fields after the object header uninitialised, so all four are set
  // before the handle can be seen or freed.
  self->pointer = pointer;
  self->kind = kind;
  self->sink = nullptr;
  self->call = nullptr;
  return reinterpret_cast<PyObject*>(self);
}

// The live pointer of a handle of kind; raises for another object or a closed handle.
template <typename T>
T* Live(PyObject* object, int kind) {
  // The type is tested first, because reading kind is valid only in a real Handle. The kind test
  // then keeps, say, a Blowfish handle from being cast to nv_cipher.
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
  // Non-null exactly between Release and Acquire. The call starts with Release and ends with
  // Acquire; a callback nests the other way round, taking the lock first and giving it up again
  // before it returns to the library.
  PyThreadState* saved = nullptr;
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;

  CallState() = default;
  CallState(const CallState&) = delete;
  CallState& operator=(const CallState&) = delete;
  // Frees an exception that was kept but not raised. It needs the interpreter's lock, so the
  // object must go out of scope after Acquire.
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
    // PyErr_Fetch moves the exception out of the thread, so the library can go on unwinding with
    // none pending. Only the first is kept: later ones are consequences of it and are cleared.
    if (!type) {
      PyErr_Fetch(&type, &value, &traceback);
    } else {
      PyErr_Clear();
    }
  }
  // After the call (lock held): raises what a callback raised; true when there was one.
  bool RaiseKept() {
    if (!type) return false;
    // PyErr_Restore takes over the three references, so the fields are emptied afterwards;
    // otherwise the destructor would drop them a second time.
    PyErr_Restore(type, value, traceback);
    type = value = traceback = nullptr;
    return true;
  }
  // Inside a callback (lock released): checks for signals; false (kept) when one raised.
  bool Signals() {
    // Signal handlers written in Python run inside PyErr_CheckSignals, which needs the lock. With
    // Ctrl-C the KeyboardInterrupt is kept here, the callback reports failure, and Finish raises
    // it once the library has returned.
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
  // Exactly one source is in use after MakeStream: either object is set and fd is -1, or fd is 0
  // or more and object is null. The object is a borrowed reference, held alive by the arguments of
  // the running call.
  CallState* call;
  PyObject* object;
  int fd;
  nv_stream_callbacks callbacks;
};

// The result of a Python callback as an integer in [low, high] (lock held).
bool Fit(PyObject* result, long long low, long long high, const char* what, long long* out) {
  // Takes over the reference to result and accepts null, so a call can be passed in directly: an
  // exception it raised simply stays set.
  if (!result) return false;
  // Accepts int and objects with __index__, but not float or None. A read method that returns None
  // is therefore reported as a TypeError instead of being taken for the end of the stream.
  PyObject* number = PyNumber_Index(result);
  Py_DECREF(result);
  if (!number) {
    PyErr_Format(PyExc_TypeError, "the result of the stream's %s must be an integer", what);
    return false;
  }
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
  Py_DECREF(number);
  // A number too large for long long is signalled through overflow without an exception, so both
  // tests are needed. A read of 4096 bytes that claims 5000 fails here as well, so the library is
  // not told of bytes beyond its buffer.
  if (overflow || value < low || value > high) {
    if (!PyErr_Occurred()) {
      PyErr_Format(PyExc_OverflowError,
                   "the result of the stream's %s does not fit the C interface (%lld to %lld)",
                   what, low, high);
    }
    return false;
  }
  *out = value;
  return true;
}

// Calls method of the stream's object with a view of count bytes of buffer (released after
// the call, so that the object cannot keep it).
PyObject* CallWithView(Stream* s, const char* method, void* buffer, int32_t count, int flags) {
  // The view gives the object the library's own memory without a copy. That memory is valid only
  // during this callback, which is why the view must not stay usable afterwards.
  PyObject* view = PyMemoryView_FromMemory(static_cast<char*>(buffer), count, flags);
  if (!view) return nullptr;
  PyObject* result = PyObject_CallMethod(s->object, method, "O", view);
  PyObject *type, *value, *traceback;
  // Calling release with an exception pending is not allowed and could lose it, so it is set aside
  // first; when the method succeeded all three pointers are null.
  PyErr_Fetch(&type, &value, &traceback);  // the call's exception, kept over the release
  // After the release a view that the object stored raises ValueError when used, instead of
  // reaching into memory the library may have reused.
  PyObject* released = PyObject_CallMethod(view, "release", nullptr);
  Py_DECREF(view);
  // Releasing fails while something still holds an export of the view, for instance a second
  // memoryview made from it. That error replaces the outcome of the method, even a successful one.
  if (!released) {  // the object kept an export of the view: refused
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    Py_XDECREF(result);
    return nullptr;
  }
  Py_DECREF(released);
  // With null pointers this leaves no exception set, so the one call serves both the method that
  // returned and the method that raised.
  PyErr_Restore(type, value, traceback);
  return result;
}

// The common frame of the five callbacks below, entered with the interpreter's lock released and
// left the same way. body does the actual work and returns a negative number for failure.
template <typename Body>
long long Callback(Stream* s, Body body) {
  // Once one callback has failed the later ones fail at once, without touching the object or
  // descriptor again, even if the library keeps asking while it unwinds.
  if (s->call->Failed()) return -1;
  // For a descriptor the lock is held just for the signal check; the system call itself runs
  // without it, so other Python threads go on during slow input and output. A failed system call
  // sets no Python exception, and the error raised in the end is the library's status.
  if (s->fd >= 0) {
    if (!s->call->Signals()) return -1;
    return body();
  }
  s->call->Acquire();
  long long value = body();
  // Under the lock a failure leaves a Python exception behind. It is moved into the call state
  // before the lock is released, because no exception may stay pending while the library runs on.
  if (value < 0 || PyErr_Occurred()) {
    s->call->Keep();
    value = -1;
  }
  s->call->Release();
  return value;
}

int32_t NV_CALL StreamRead(void* context, void* buffer, int32_t count) {
  Stream* s = static_cast<Stream*>(context);
  return static_cast<int32_t>(Callback(s, [&]() -> long long {
    if (s->fd >= 0) {
#ifdef _WIN32
      int got = _read(s->fd, buffer, static_cast<unsigned>(count));
#else
      ssize_t got;
      // A signal can interrupt read() before any byte has arrived; the read is repeated, and the
      // Python handler runs at the signal check of the next callback. A short count is passed on
      // as it is, with 0 for the end.
      do got = read(s->fd, buffer, static_cast<size_t>(count));
      while (got < 0 && errno == EINTR);
#endif
      return got < 0 ? -1 : got;
    }
    long long got = -1;
    if (!Fit(CallWithView(s, "read_into", buffer, count, PyBUF_WRITE), 0, count, "read", &got))
      return -1;
    return got;
  }));
}

int32_t NV_CALL StreamWrite(void* context, const void* buffer, int32_t count) {
  Stream* s = static_cast<Stream*>(context);
  return static_cast<int32_t>(Callback(s, [&]() -> long long {
    if (s->fd >= 0) {
      const char* at = static_cast<const char*>(buffer);
      int32_t left = count;
      // write() may take part of the data. If 65536 bytes are asked for and 4096 are taken, at
      // moves on by 4096 and left becomes 61440, so success means the whole count. When a later
      // round fails the result is -1, although the earlier bytes are already written.
      while (left > 0) {
#ifdef _WIN32
        int put = _write(s->fd, at, static_cast<unsigned>(left));
#else
        ssize_t put = write(s->fd, at, static_cast<size_t>(left));
        if (put < 0 && errno == EINTR) continue;
#endif
        if (put <= 0) return -1;
        at += put;
        left -= static_cast<int32_t>(put);
      }
      return count;
    }
    long long put = -1;
    // The const is cast away only to build the view; PyBUF_READ makes it read-only, so the object
    // cannot change the library's buffer. Unlike the descriptor branch this makes one call and
    // reports the object's own count, which may be short.
    if (!Fit(CallWithView(s, "write", const_cast<void*>(buffer), count, PyBUF_READ), 0, count,
             "write", &put))
      return -1;
    return put;
  }));
}

int64_t NV_CALL StreamSeek(void* context, int64_t offset, int32_t origin) {
  Stream* s = static_cast<Stream*>(context);
  return Callback(s, [&]() -> long long {
    if (s->fd >= 0) {
#ifdef _WIN32
      return _lseeki64(s->fd, offset, origin);
#else
      // The origin number goes through unchanged, here as in the object's seek(offset, origin), so
      // both sides have to agree on 0 for the start, 1 for the current position and 2 for the end.
      return lseek(s->fd, static_cast<off_t>(offset), origin);
#endif
    }
    long long at = -1;
    // The casts match the format: "L" reads a long long and "i" an int from the variable
    // arguments, which are not converted for it. The method must return the new position from the
    // start, since a negative number is refused.
    if (!Fit(PyObject_CallMethod(s->object, "seek", "Li", static_cast<long long>(offset),
                                 static_cast<int>(origin)),
             0, INT64_MAX, "seek", &at))
      return -1;
    return at;
  });
}

int64_t NV_CALL StreamSize(void* context) {
  Stream* s = static_cast<Stream*>(context);
  return Callback(s, [&]() -> long long {
    if (s->fd >= 0) {
#ifdef _WIN32
      struct _stat64 info;
      return _fstat64(s->fd, &info) == 0 ? info.st_size : -1;
#else
      struct stat info;
      // The size comes from the descriptor's metadata rather than from seeking to the end, so the
      // position of the stream does not move.
      return fstat(s->fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
#endif
    }
    long long size = -1;
    if (!Fit(PyObject_CallMethod(s->object, "size", nullptr), 0, INT64_MAX, "size", &size))
      return -1;
    return size;
  });
}

int32_t NV_CALL StreamSetSize(void* context, int64_t size) {
  Stream* s = static_cast<Stream*>(context);
  return static_cast<int32_t>(Callback(s, [&]() -> long long {
    if (s->fd >= 0) {
#ifdef _WIN32
      return _chsize_s(s->fd, size) == 0 ? 0 : -1;
#else
      return ftruncate(s->fd, static_cast<off_t>(size)) == 0 ? 0 : -1;
#endif
    }
    // Whatever the method returns is dropped; only an exception counts as failure.
    PyObject* result =
        PyObject_CallMethod(s->object, "set_size", "L", static_cast<long long>(size));
    if (!result) return -1;
    Py_DECREF(result);
    return 0;
  }));
}

// A stream over a Python object, or over a file descriptor when object is an int.
bool MakeStream(PyObject* object, CallState* call, Stream* s) {
  s->call = call;
  s->object = nullptr;
  s->fd = -1;
  if (PyLong_Check(object)) {
    // A failed conversion also gives -1, in which case its own exception is left in place.
    // Negative numbers have to be refused in any case, because fd below 0 is how the callbacks
    // recognise a stream over an object.
    s->fd = static_cast<int>(PyLong_AsLong(object));
    if (s->fd < 0) {
      if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "a negative file descriptor");
      return false;
    }
  } else {
    s->object = object;
  }
  // The library hands this address back to every callback, so the Stream must stay where it is,
  // neither copied nor moved, until the library's call has returned.
  s->callbacks.context = s;
  s->callbacks.read = StreamRead;
  s->callbacks.write = StreamWrite;
  s->callbacks.seek = StreamSeek;
  s->callbacks.size = StreamSize;
  s->callbacks.set_size = StreamSetSize;
  return true;
}

// Ends a call with callbacks: raises what a callback raised, else the status's error.
PyObject* Finish(CallState* call, int status, PyObject* filename = nullptr) {
  // An exception from a callback goes before the status, because the library's failure is only the
  // consequence of that callback's -1. It is raised even if the library reports success. The
  // interpreter's lock must be held again by now.
  if (call->RaiseKept()) return nullptr;
  if (status != NV_OK) return Raise(status, filename);
  Py_RETURN_NONE;
}

// Runs work() with the interpreter's lock released when size is beyond the quick limit.
template <typename Work>
int Run(Py_ssize_t size, Work work) {
  // Work at or below the limit keeps the lock. Beyond it, work runs without the lock and so may
  // use only raw pointers, no Python objects; the status is returned, not raised, and the caller
  // turns it into an exception with the lock held.
  if (size <= kQuickLimit) return work();
  int status;
  Py_BEGIN_ALLOW_THREADS status = work();
  Py_END_ALLOW_THREADS return status;
}

// Runs work(offset, count) over size bytes in pieces of kPiece with the lock released,
// checking for signals in between; a status or a raised signal ends it.
template <typename Work>
PyObject* RunPieces(size_t size, Work work) {
  // A short input, an empty one included, is done in one call with the lock held, so work runs
  // once with a count of 0 for an empty input.
  if (static_cast<Py_ssize_t>(size) <= kQuickLimit) {
    int status = work(0, size);
    if (status != NV_OK) return Raise(status);
    Py_RETURN_NONE;
  }
  for (size_t at = 0; at < size; at += kPiece) {
    // For 2621440 bytes the pieces start at 0, 1048576 and 2097152, and the last one has 524288
    // bytes. Every offset is a multiple of 8, which keeps the pieces on block boundaries for
    // BlowfishRun.
    size_t count = size - at < kPiece ? size - at : kPiece;
    int status;
    Py_BEGIN_ALLOW_THREADS status = work(at, count);
    Py_END_ALLOW_THREADS if (status != NV_OK) return Raise(status);
    // Signals are checked only while work remains. After the last piece the operation is complete,
    // and reporting it as interrupted would make callers discard or burn a finished result.
    if (at + count < size && PyErr_CheckSignals() != 0) return nullptr;
  }
  Py_RETURN_NONE;
}

// ---- identity, table, modes -----------------------------------------------------------------

PyObject* Text(const char* text) {
  // A null text becomes None, so a library function that has no answer does not raise.
  if (!text) Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlen(text)), "replace");
}

PyObject* Identity(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
  // A failed conversion gives -1, which no case matches; the default branch then keeps the
  // conversion's own exception instead of setting a ValueError over it.
  long which = PyLong_AsLong(arg);
  switch (which) {
    case 0:
      return PyLong_FromLong(nv.nv_api_version());
    case 1:
      return PyLong_FromLong(nv.nv_host_version());
    case 2:
      return Text(nv.nv_library_name());
    case 3:
      return Text(nv.nv_package_version());
    default:
      break;
  }
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "no such identity");
  return nullptr;
}

PyObject* StatusName(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
  int status = PyLong_AsLong(arg);
  if (status == -1 && PyErr_Occurred()) return nullptr;
  return Text(nv.nv_status_name(status));
}

PyObject* CpuPath(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
  int algorithm = PyLong_AsLong(arg);
  if (algorithm == -1 && PyErr_Occurred()) return nullptr;
  return Text(nv.nv_cpu_path(algorithm));
}

PyObject* TableCell(PyObject*, PyObject* args) {
  unsigned row, col;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "II", &row, &col)) return nullptr;
  uint16_t value = 0;
  int status = nv.nv_table_cell(row, col, &value);
  if (status != NV_OK) return Raise(status);
  return PyLong_FromLong(value);
}

PyObject* TableSave(PyObject*, PyObject* args) {
  PyObject *path, *name;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "OO", &path, &name)) return nullptr;
  PyObject* encoded = nullptr;
  if (!Path(path, &encoded)) return nullptr;
  int status;
  Py_BEGIN_ALLOW_THREADS status = nv.nv_table_save(PyBytes_AsString(encoded));
  Py_END_ALLOW_THREADS Py_DECREF(encoded);
  // The file was opened by its encoded path, while name is the object the caller wants shown as
  // the exception's filename.
  if (status != NV_OK) return Raise(status, name);
  Py_RETURN_NONE;
}

PyObject* ModeIsChained(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
  int mode = PyLong_AsLong(arg);
  if (mode == -1 && PyErr_Occurred()) return nullptr;
  // One number carries both outcomes: a negative one is an error status, otherwise it is the truth
  // value.
  int answer = nv.nv_mode_is_chained(mode);
  if (answer < 0) return Raise(answer);
  return PyBool_FromLong(answer);
}

PyObject* ModeFromName(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
  PyObject* encoded = nullptr;
  // Path serves here as a plain text converter: it gives bytes and refuses an embedded zero byte,
  // which would cut the mode's name short for the C function.
  if (!Path(arg, &encoded)) return nullptr;
  int mode = 0;
  int status = nv.nv_mode_from_name(PyBytes_AsString(encoded), &mode);
  Py_DECREF(encoded);
  if (status != NV_OK) return Raise(status);
  return PyLong_FromLong(mode);
}

// ---- the own cipher -------------------------------------------------------------------------

PyObject* CipherCreate(PyObject*, PyObject*) {
  if (!NeedLibrary()) return nullptr;
  nv_cipher* cipher = nullptr;
  int status = nv.nv_cipher_create(&cipher);
  if (status != NV_OK) return Raise(status);
  PyObject* handle = NewHandle(kCipher, cipher);
  // No handle took the cipher over, so it is destroyed here; the exception from NewHandle stays
  // set.
  if (!handle) nv.nv_cipher_destroy(cipher);
  return handle;
}

PyObject* CipherSetMode(PyObject*, PyObject* args) {
  PyObject* h;
  int mode;
  if (!PyArg_ParseTuple(args, "Oi", &h, &mode)) return nullptr;
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  int status = nv.nv_cipher_set_mode(cipher, mode);
  if (status != NV_OK) return Raise(status);
  Py_RETURN_NONE;
}

PyObject* CipherGetMode(PyObject*, PyObject* h) {
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  int mode = 0;
  int status = nv.nv_cipher_get_mode(cipher, &mode);
  if (status != NV_OK) return Raise(status);
  return PyLong_FromLong(mode);
}

PyObject* CipherSetIv(PyObject*, PyObject* args) {
  PyObject *h, *iv_object;
  if (!PyArg_ParseTuple(args, "OO", &h, &iv_object)) return nullptr;
  Input iv;
  if (!iv.Take(iv_object, false)) return nullptr;
  // The C function gets a bare pointer without a length and reads NV_IV_SIZE bytes from it, so a
  // shorter buffer must not get past this test.
  if (iv.size != NV_IV_SIZE)
    return RaiseWith(NV_E_INVALID_ARGUMENT, "the IV must be 8 bytes", nullptr);
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  int status = nv.nv_cipher_set_iv(cipher, reinterpret_cast<const uint8_t*>(iv.data));
  if (status != NV_OK) return Raise(status);
  Py_RETURN_NONE;
}

PyObject* CipherGetIv(PyObject*, PyObject* h) {
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  uint8_t iv[NV_IV_SIZE];
  int status = nv.nv_cipher_get_iv(cipher, iv);
  if (status != NV_OK) return Raise(status);
  return BytesOf(reinterpret_cast<const char*>(iv), sizeof iv);
}

// cipher_buffer(handle, direction, buffer, key): in place; cipher_copy(handle, direction,
// data, key) -> bytes: the same on the new bytes object that is returned (the one copy).
int CipherBufferCall(nv_cipher* cipher, int direction, char* data, Py_ssize_t size,
                     const Input& key) {
  // The C function counts in int32_t, so a larger size must not reach the cast below. Both callers
  // test this beforehand to give a clearer message.
  if (size > INT32_MAX) return NV_E_INVALID_ARGUMENT;
  // Any direction above 0 enciphers, and everything else, 0 included, deciphers. The buffer then
  // goes through in a single call, so a signal that arrives during it is handled only after it has
  // returned.
  auto function = direction > 0 ? nv.nv_cipher_encrypt_buffer : nv.nv_cipher_decrypt_buffer;
  return Run(size, [&] {
    return function(cipher, data, static_cast<int32_t>(size), key.data,
                    static_cast<size_t>(key.size));
  });
}

PyObject* CipherBuffer(PyObject*, PyObject* args) {
  PyObject *h, *buffer_object, *key_object;
  int direction;
  if (!PyArg_ParseTuple(args, "OiOO", &h, &direction, &buffer_object, &key_object)) return nullptr;
  Output buffer;
  Input key;
  if (!buffer.Take(buffer_object) || !key.Take(key_object, true)) return nullptr;
  if (buffer.size > INT32_MAX)
    return RaiseWith(NV_E_INVALID_ARGUMENT, "a buffer of the cipher holds at most 2**31 - 1 bytes",
                     nullptr);
  // The handle is looked up once the buffers are held, because taking them can run code of the
  // exporting object, and a pointer fetched earlier could have been closed by it.
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  int status = CipherBufferCall(cipher, direction, buffer.data, buffer.size, key);
  if (status != NV_OK) return Raise(status);
  Py_RETURN_NONE;
}

PyObject* CipherCopy(PyObject*, PyObject* args) {
  PyObject *h, *data_object, *key_object;
  int direction;
  if (!PyArg_ParseTuple(args, "OiOO", &h, &direction, &data_object, &key_object)) return nullptr;
  Input data, key;
  if (!data.Take(data_object, false) || !key.Take(key_object, true)) return nullptr;
  if (data.size > INT32_MAX)
    return RaiseWith(NV_E_INVALID_ARGUMENT, "a buffer of the cipher holds at most 2**31 - 1 bytes",
                     nullptr);
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  char* out = nullptr;
  PyObject* result = NewBytes(data.size, &out);
  if (!result) return nullptr;
  // bytes objects are immutable to Python code, but this one has not been handed out yet, so it
  // can be filled and then enciphered or deciphered in place.
  std::memcpy(out, data.data, static_cast<size_t>(data.size));
  int status = CipherBufferCall(cipher, direction, out, data.size, key);
  if (status != NV_OK) {
    // At this point the object may hold a copy of the input or a partly processed text, and
    // dropping the reference would free that memory without clearing it.
    Wipe(out, static_cast<size_t>(data.size));
    Py_DECREF(result);
    return Raise(status);
  }
  return result;
}

PyObject* CipherEncryptString(PyObject*, PyObject* args) {
  PyObject *h, *text_object, *key_object;
  if (!PyArg_ParseTuple(args, "OOO", &h, &text_object, &key_object)) return nullptr;
  Input text, key;
  if (!text.Take(text_object, true) || !key.Take(key_object, true)) return nullptr;
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  size_t need = 0, length = 0;
  // The library is asked first how much room a text of this size takes; need is the capacity and
  // length, set by the call below, is what was really written.
  int status = nv.nv_cipher_string_size(cipher, static_cast<size_t>(text.size), &need);
  if (status != NV_OK) return Raise(status);
  Scratch out;  // the line is cipher text, but the library works in it while enciphering
  if (!out.Allocate(need)) return nullptr;
  status = Run(text.size, [&] {
    return nv.nv_cipher_encrypt_string(cipher, text.data, static_cast<size_t>(text.size), key.data,
                                       static_cast<size_t>(key.size), out.data, need, &length);
  });
  if (status != NV_OK) return Raise(status);
  // Only the first length bytes of the buffer are the line. "strict" raises if the library ever
  // wrote a byte outside ASCII, instead of altering the line quietly.
  return PyUnicode_DecodeASCII(out.data, static_cast<Py_ssize_t>(length), "strict");
}

PyObject* CipherDecryptString(PyObject*, PyObject* args) {
  PyObject *h, *line_object, *key_object;
  int filter;
  if (!PyArg_ParseTuple(args, "OOOp", &h, &line_object, &key_object, &filter)) return nullptr;
  Input line, key;
  if (!line.Take(line_object, true) || !key.Take(key_object, true)) return nullptr;
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  Scratch out;  // the output is never longer than the line
  if (!out.Allocate(static_cast<size_t>(line.size))) return nullptr;
  size_t length = 0;
  int status = Run(line.size, [&] {
    // The capacity passed is the line's own size, not out.size, which Allocate rounds up to 1 for
    // an empty line.
    return nv.nv_cipher_decrypt_string(cipher, line.data, static_cast<size_t>(line.size), key.data,
                                       static_cast<size_t>(key.size), filter, out.data,
                                       static_cast<size_t>(line.size), &length);
  });
  if (status != NV_OK) return Raise(status);
  // The result is a copy, and the deciphered text in the scratch buffer is wiped when out goes out
  // of scope.
  return BytesOf(out.data, length);
}

// decrypt_text(line, key) -> (text, mode or None): the whole input through the codec's reader.
PyObject* DecryptText(PyObject*, PyObject* args) {
  PyObject *line_object, *key_object;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "OO", &line_object, &key_object)) return nullptr;
  Input line, key;
  if (!line.Take(line_object, true) || !key.Take(key_object, true)) return nullptr;
  size_t size = static_cast<size_t>(line.size);
  // The form is guessed from the first 64 bytes at most, so a long input costs no more than a
  // short one. A negative answer is an error status.
  int form = nv.nv_guess_form(line.data, size < 64 ? size : 64);
  if (form < 0) return Raise(form);
  size_t bound = 0;
  // Gives the largest output that one update with size bytes can produce. The whole input goes
  // through a single update below, so a buffer of this size is enough.
  int status = nv.nv_codec_bound(form, NV_CODEC_READER_UPDATE, size, &bound);
  if (status != NV_OK) return Raise(status);
  nv_reader* reader = nullptr;
  // From here on the reader must be destroyed on every way out; it is not owned by a handle or any
  // other object that would do so.
  status = nv.nv_reader_create(&reader, form, key.data, static_cast<size_t>(key.size));
  if (status != NV_OK) return Raise(status);
  Scratch out;
  if (!out.Allocate(bound)) {
    nv.nv_reader_destroy(reader);
    return nullptr;
  }
  size_t length = 0;
  int ready = 0, mode = 0;
  status = Run(line.size, [&] {
    // The order matters: the reader is shown the end of the input before it processes any, then
    // updated, finished, and finally asked for its header. Each step runs only if the one before
    // succeeded, so the first failing status is the one reported.
    int s = nv.nv_reader_set_tail(reader, line.data, size);
    if (s == NV_OK) s = nv.nv_reader_update(reader, line.data, size, out.data, bound, &length);
    if (s == NV_OK) s = nv.nv_reader_finish(reader);
    if (s == NV_OK) s = nv.nv_reader_header(reader, &ready, &mode, nullptr, nullptr, nullptr);
    return s;
  });
  nv.nv_reader_destroy(reader);
  if (status != NV_OK) return Raise(status);
  PyObject* text = BytesOf(out.data, length);
  if (!text) return nullptr;
  // When the reader reports no complete header, the mode variable still has its starting 0, which
  // could pass for a real mode; None is returned in its place.
  PyObject* mode_object = ready ? PyLong_FromLong(mode) : Py_NewRef(Py_None);
  if (!mode_object) {
    Py_DECREF(text);
    return nullptr;
  }
  // PyTuple_Pack takes references of its own, so the two local ones are dropped whether or not the
  // tuple could be made.
  PyObject* result = PyTuple_Pack(2, text, mode_object);
  Py_DECREF(text);
  Py_DECREF(mode_object);
  return result;
}

// text_length(first, key) -> int or None: the text length that the header at the start of an
// input (its first bytes) gives, or None when those bytes do not hold the whole header.
PyObject* TextLength(PyObject*, PyObject* args) {
  PyObject *first_object, *key_object;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "OO", &first_object, &key_object)) return nullptr;
  Input first, key;
  if (!first.Take(first_object, false) || !key.Take(key_object, true)) return nullptr;
  size_t size = static_cast<size_t>(first.size);
  int form = nv.nv_guess_form(first.data, size < 64 ? size : 64);
  if (form < 0) return Raise(form);
  size_t bound = 0;
  int status = nv.nv_codec_bound(form, NV_CODEC_READER_UPDATE, size, &bound);
  if (status != NV_OK) return Raise(status);
  nv_reader* reader = nullptr;
  status = nv.nv_reader_create(&reader, form, key.data, static_cast<size_t>(key.size));
  if (status != NV_OK) return Raise(status);
  Scratch out;  // text deciphered on the way: wiped
  size_t length = 0;
  int ready = 0, mode = 0;
  int64_t text_len = 0;
  if (!out.Allocate(bound)) {
    nv.nv_reader_destroy(reader);
    return nullptr;
  }
  // There is no set_tail and no finish here, since the input is only the beginning of a longer
  // one. The lock is kept because callers are expected to pass just a few first bytes.
  status = nv.nv_reader_update(reader, first.data, size, out.data, bound, &length);
  if (status == NV_OK)
    status = nv.nv_reader_header(reader, &ready, &mode, &text_len, nullptr, nullptr);
  nv.nv_reader_destroy(reader);
  if (status != NV_OK) return Raise(status);
  // An incomplete header is not an error: None tells the caller to try again with more bytes or to
  // do without the length.
  if (!ready) Py_RETURN_NONE;
  return PyLong_FromLongLong(text_len);
}

// cipher_stream(handle, direction, stream, key): the stream object in place.
PyObject* CipherStream(PyObject*, PyObject* args) {
  PyObject *h, *stream_object, *key_object;
  int direction;
  if (!PyArg_ParseTuple(args, "OiOO", &h, &direction, &stream_object, &key_object)) return nullptr;
  Input key;
  if (!key.Take(key_object, true)) return nullptr;
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  CallState call;
  Stream stream;
  if (!MakeStream(stream_object, &call, &stream)) return nullptr;
  auto function = direction > 0 ? nv.nv_cipher_encrypt_stream : nv.nv_cipher_decrypt_stream;
  // The usual macros would keep the saved thread state in a hidden local. CallState keeps it where
  // the callbacks can reach it, which they need in order to take the lock back for Python calls.
  call.Release();
  int status = function(cipher, &stream.callbacks, key.data, static_cast<size_t>(key.size));
  call.Acquire();
  return Finish(&call, status);
}

// cipher_file(handle, direction, path, position, key, name): the library's own file stream.
PyObject* CipherFile(PyObject*, PyObject* args) {
  PyObject *h, *path, *key_object, *name;
  int direction;
  long long position;
  if (!PyArg_ParseTuple(args, "OiOLOO", &h, &direction, &path, &position, &key_object, &name))
    return nullptr;
  Input key;
  PyObject* encoded = nullptr;
  if (!key.Take(key_object, true) || !Path(path, &encoded)) return nullptr;
  // The handle is looked up after Path, because a path-like object's __fspath__ is Python code and
  // might close the handle. On failure the encoded path is still owned here and has to be
  // released.
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) {
    Py_DECREF(encoded);
    return nullptr;
  }
  auto function = direction > 0 ? nv.nv_cipher_encrypt_file : nv.nv_cipher_decrypt_file;
  int status;
  Py_BEGIN_ALLOW_THREADS status = function(cipher, PyBytes_AsString(encoded), position, key.data,
                                           static_cast<size_t>(key.size));
  Py_END_ALLOW_THREADS Py_DECREF(encoded);
  if (status != NV_OK) return Raise(status, name);
  Py_RETURN_NONE;
}

// ---- whole inputs through the codec ---------------------------------------------------------

// encrypt_stream(source, text_len, target, form, mode, iv or None, key): source and target are
// stream objects or file descriptors.
PyObject* EncryptStream(PyObject*, PyObject* args) {
  PyObject *in_object, *out_object, *iv_object, *key_object;
  unsigned long long text_len;
  int form, mode;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "OKOiiOO", &in_object, &text_len, &out_object,
                                          &form, &mode, &iv_object, &key_object))
    return nullptr;
  Input iv, key;
  if (!key.Take(key_object, true)) return nullptr;
  if (iv_object != Py_None) {
    if (!iv.Take(iv_object, false)) return nullptr;
    if (iv.size != NV_IV_SIZE)
      return RaiseWith(NV_E_INVALID_ARGUMENT, "the IV must be 8 bytes", nullptr);
  }
  CallState call;
  Stream in, out;
  // Both streams share one CallState, so a failure while writing also stops further reads, and the
  // exception raised in the end is the first of either side.
  if (!MakeStream(in_object, &call, &in) || !MakeStream(out_object, &call, &out)) return nullptr;
  call.Release();
  int status = nv.nv_encrypt_stream(
      &in.callbacks, text_len, &out.callbacks, form, mode,
      iv_object == Py_None ? nullptr : reinterpret_cast<const uint8_t*>(iv.data), key.data,
      static_cast<size_t>(key.size));
  call.Acquire();
  return Finish(&call, status);
}

// decrypt_stream(source, target, key, expect_sha1 or None) -> the key check (NV_KEY_*):
// streams or descriptors.
PyObject* DecryptStream(PyObject*, PyObject* args) {
  PyObject *in_object, *out_object, *key_object, *expect_object;
  if (!NeedLibrary() ||
      !PyArg_ParseTuple(args, "OOOO", &in_object, &out_object, &key_object, &expect_object))
    return nullptr;
  Input key, expect;
  if (!key.Take(key_object, true)) return nullptr;
  if (expect_object != Py_None) {
    if (!expect.Take(expect_object, false)) return nullptr;
    // The digest is passed as a bare pointer without a length, so its size has to be exact before
    // the call.
    if (expect.size != NV_SHA1_DIGEST_SIZE)
      return RaiseWith(NV_E_INVALID_ARGUMENT, "the expected SHA-1 must be 20 bytes", nullptr);
  }
  CallState call;
  Stream in, out;
  if (!MakeStream(in_object, &call, &in) || !MakeStream(out_object, &call, &out)) return nullptr;
  int key_check = NV_KEY_UNCHECKED;
  call.Release();
  int status = nv.nv_decrypt_stream_checked(
      &in.callbacks, &out.callbacks, key.data, static_cast<size_t>(key.size),
      expect_object == Py_None ? nullptr : reinterpret_cast<const uint8_t*>(expect.data),
      &key_check);
  call.Acquire();
  // Finish returns None on success; that reference is dropped because the answer here is the key
  // check. When the call fails the exception is raised and the key check is not reported.
  PyObject* done = Finish(&call, status);
  if (!done) return nullptr;
  Py_DECREF(done);
  return PyLong_FromLong(key_check);
}

// set_cpu_path(algorithm, name or None).
PyObject* SetCpuPath(PyObject*, PyObject* args) {
  int algorithm;
  const char* name = nullptr;
  // With "z" a None arrives as a null name. The pointer for a str lies in the str's own cached
  // UTF-8 form, so nothing is freed.
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "iz", &algorithm, &name)) return nullptr;
  int status = nv.nv_set_cpu_path(algorithm, name);
  if (status != NV_OK) return Raise(status);
  Py_RETURN_NONE;
}

// cpu_names_refused() -> str: the names of the environment that the process did not take.
PyObject* CpuNamesRefused(PyObject*, PyObject*) {
  if (!NeedLibrary()) return nullptr;
  size_t needed = 0;
  // Called twice: first without a buffer to learn the needed size, then with one of that size.
  // Text below measures with strlen, so the size has to include the closing zero byte.
  int status = nv.nv_cpu_names_refused(nullptr, 0, &needed);
  if (status != NV_OK) return Raise(status);
  Scratch text;
  if (!text.Allocate(needed)) return nullptr;
  status = nv.nv_cpu_names_refused(text.data, text.size, &needed);
  if (status != NV_OK) return Raise(status);
  return Text(text.data);
}

// ---- SHA-1 ----------------------------------------------------------------------------------

// The type Sha1 (norvane.Sha1): hashlib's shape, with the object's own lock around every call
// into the library, so that one object may be shared by threads.
struct Sha1Object {
  // Null before __init__ has run and after close(); both states count as closed. The pointer and
  // the state behind it are used under lock, except in Sha1Dealloc, when no one else can hold the
  // object.
  PyObject_HEAD nv_sha1* hash;
  PyThread_type_lock lock;
};

PyTypeObject* sha1_type = nullptr;

// Takes the object's lock, releasing the interpreter's lock while it waits.
void Sha1Lock(Sha1Object* self) {
  // The usual case, with no other thread at work on the object, takes the lock without giving up
  // the interpreter's.
  if (PyThread_acquire_lock(self->lock, NOWAIT_LOCK)) return;
  // Waiting with the interpreter's lock held would deadlock: a thread hashing a long message holds
  // this lock, has released the interpreter's lock, and must get that one back before it can
  // unlock.
  Py_BEGIN_ALLOW_THREADS PyThread_acquire_lock(self->lock, WAIT_LOCK);
  Py_END_ALLOW_THREADS
}

void Sha1Unlock(Sha1Object* self) {
  PyThread_release_lock(self->lock);
}

PyObject* Sha1New(PyTypeObject* type, PyObject*, PyObject*) {
  // The limited API hides the fields of a type object, so the allocator is fetched by slot. Going
  // through type instead of a fixed allocator lets subclasses be allocated correctly.
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  Sha1Object* self = reinterpret_cast<Sha1Object*>(alloc(type, 0));
  if (!self) return nullptr;
  self->hash = nullptr;
  self->lock = PyThread_allocate_lock();
  if (!self->lock) {
    // This runs Sha1Dealloc, which copes with an object whose hash and lock are both null.
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

void Sha1Dealloc(PyObject* object) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  PyTypeObject* type = Py_TYPE(object);
  // No locking is needed: the last reference is gone, so no other thread can be inside a method of
  // this object.
  if (self->hash) nv.nv_sha1_destroy(self->hash);
  if (self->lock) PyThread_free_lock(self->lock);
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(object);
  Py_DECREF(type);
}

// Appends data to the hash (lock held). A failure, or a signal between the pieces of a long
// message, burns the hash, so that a later digest fails instead of giving the digest of part
// of it.
PyObject* Sha1Append(nv_sha1* hash, const Input& data) {
  PyObject* done = RunPieces(static_cast<size_t>(data.size), [&](size_t at, size_t piece) {
    return nv.nv_sha1_update(hash, data.data + at, piece);
  });
  if (!done) nv.nv_sha1_burn(hash);
  return done;
}

// Sha1(data=b"", *, usedforsecurity=True, string=b""): digests data (or string) at once.
int Sha1Init(PyObject* object, PyObject* args, PyObject* kwargs) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  PyObject *data_object = nullptr, *string_object = nullptr;
  int usedforsecurity = 1;
  // One positional argument and no keywords, the shape of most calls, skips the parser. Any other
  // shape goes through it, and "$" makes usedforsecurity and string keyword-only, so a second
  // positional argument is refused there.
  if (kwargs || PyTuple_Size(args) != 1) {
    static const char* names[] = {"data", "usedforsecurity", "string", nullptr};
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O$pO:Sha1", const_cast<char**>(names),
                                     &data_object, &usedforsecurity, &string_object))
      return -1;
    if (data_object && string_object) {
      PyErr_SetString(PyExc_TypeError, "'data' and 'string' are the same argument: give one");
      return -1;
    }
    // With neither argument given this stays null, data remains an empty Input, and the new hash
    // starts on an empty message.
    if (!data_object) data_object = string_object;
  } else {
    data_object = PyTuple_GetItem(args, 0);
  }
  if (!NeedLibrary()) return -1;
  Input data;
  if (data_object && !data.Take(data_object, true)) return -1;
  nv_sha1* hash = nullptr;
  int status = nv.nv_sha1_create(&hash);
  if (status != NV_OK) {
    Raise(status);
    return -1;
  }
  // The new hash is filled before the object sees it, so a failed or interrupted __init__ leaves
  // the object with the hash it had.
  PyObject* done = Sha1Append(hash, data);
  if (!done) {
    nv.nv_sha1_destroy(hash);
    return -1;
  }
  Py_DECREF(done);
  Sha1Lock(self);
  // Python code may call __init__ again on a live object, so there can be an old hash. It is
  // swapped out under the lock and destroyed after the unlock, when no other method can still be
  // using it.
  nv_sha1* old = self->hash;
  self->hash = hash;
  Sha1Unlock(self);
  if (old) nv.nv_sha1_destroy(old);
  return 0;
}

PyObject* Sha1Update(PyObject* object, PyObject* data_object) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  Input data;
  // The buffer is taken before the lock, so that a bad argument fails without waiting and the
  // exporter's code does not run while other threads are kept out.
  if (!data.Take(data_object, true)) return nullptr;
  Sha1Lock(self);
  // The pointer is tested under the lock, because another thread may have closed the object while
  // this one was waiting.
  PyObject* done = self->hash ? Sha1Append(self->hash, data) : RaiseClosed();
  Sha1Unlock(self);
  return done;
}

// The digest of the message so far, on a clone: the message can go on.
bool Sha1Final(Sha1Object* self, uint8_t digest[NV_SHA1_DIGEST_SIZE]) {
  Sha1Lock(self);
  if (!self->hash) {
    Sha1Unlock(self);
    RaiseClosed();
    return false;
  }
  nv_sha1* twin = nullptr;
  // Only the clone needs the lock. Finishing happens on the private copy after the unlock, so
  // updates from other threads can go on meanwhile and the original message stays open.
  int status = nv.nv_sha1_clone(self->hash, &twin);
  Sha1Unlock(self);
  if (status == NV_OK) status = nv.nv_sha1_final(twin, digest);
  nv.nv_sha1_destroy(twin);
  if (status != NV_OK) {
    Raise(status);
    return false;
  }
  return true;
}

PyObject* Sha1DigestMethod(PyObject* object, PyObject*) {
  uint8_t digest[NV_SHA1_DIGEST_SIZE];
  if (!Sha1Final(reinterpret_cast<Sha1Object*>(object), digest)) return nullptr;
  return BytesOf(reinterpret_cast<const char*>(digest), sizeof digest);
}

PyObject* Sha1HexDigest(PyObject* object, PyObject*) {
  uint8_t digest[NV_SHA1_DIGEST_SIZE];
  if (!Sha1Final(reinterpret_cast<Sha1Object*>(object), digest)) return nullptr;
  static const char digits[] = "0123456789abcdef";
  char text[2 * NV_SHA1_DIGEST_SIZE];
  for (size_t i = 0; i < sizeof digest; ++i) {
    // The high four bits come first: a byte of 0xa9 gives "a" from 10 and "9" from 9. text has no
    // closing zero, and its length is passed explicitly.
    text[2 * i] = digits[digest[i] >> 4];
    text[2 * i + 1] = digits[digest[i] & 15];
  }
  return PyUnicode_DecodeASCII(text, sizeof text, "strict");
}

// An independent hash in the same state, of the same class.
PyObject* Sha1Copy(PyObject* object, PyObject*) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  // Creates an object of the caller's own class without running its __init__, so attributes that a
  // subclass adds are not copied.
  PyObject* twin_object = Sha1New(Py_TYPE(object), nullptr, nullptr);
  if (!twin_object) return nullptr;
  Sha1Lock(self);
  int status = NV_E_INVALID_ARGUMENT;
  if (self->hash)
    status = nv.nv_sha1_clone(self->hash, &reinterpret_cast<Sha1Object*>(twin_object)->hash);
  Sha1Unlock(self);
  if (status != NV_OK) {
    Py_DECREF(twin_object);
    return self->hash ? Raise(status) : RaiseClosed();
  }
  return twin_object;
}

PyObject* Sha1DeepCopy(PyObject* object, PyObject*) {
  // The memo argument is ignored: the hash refers to no Python objects that would have to be
  // copied along.
  return Sha1Copy(object, nullptr);
}

PyObject* Sha1Close(PyObject* object, PyObject*) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  Sha1Lock(self);
  // The pointer is detached under the lock and freed afterwards. A thread that was waiting for the
  // lock then finds null and raises the closed error, and a second close does nothing.
  nv_sha1* hash = self->hash;
  self->hash = nullptr;
  Sha1Unlock(self);
  if (hash) nv.nv_sha1_destroy(hash);
  Py_RETURN_NONE;
}

PyObject* Sha1Enter(PyObject* object, PyObject*) {
  return Py_NewRef(object);
}

PyObject* Sha1Exit(PyObject* object, PyObject*) {
  // Returns None, which is false, so an exception raised inside the with block goes on after the
  // hash is closed.
  return Sha1Close(object, nullptr);
}

PyObject* Sha1Reduce(PyObject* object, PyObject*) {
  PyObject* name = PyType_GetName(Py_TYPE(object));
  // Pickling ends up here and is refused, as the state lives in the library's memory. copy.copy
  // and copy.deepcopy find __copy__ and __deepcopy__ first and do not come this way.
  if (name) PyErr_Format(PyExc_TypeError, "cannot pickle '%U' object", name);
  Py_XDECREF(name);
  return nullptr;
}

PyObject* Sha1Closed(PyObject* object, void*) {
  return PyBool_FromLong(reinterpret_cast<Sha1Object*>(object)->hash == nullptr);
}

// The flags follow how Python calls each method: __exit__ gets three values and takes them as a
// tuple, __deepcopy__ gets the memo and __reduce_ex__ the protocol number as one object each.
PyMethodDef sha1_methods[] = {
    {"update", Sha1Update, METH_O,
     "Appends data (any bytes-like object, or str as UTF-8) to the message."},
    {"digest", Sha1DigestMethod, METH_NOARGS,
     "The 20-byte digest of the message so far; the message can go on."},
    {"hexdigest", Sha1HexDigest, METH_NOARGS, "The digest as 40 lower-case hex digits."},
    {"copy", Sha1Copy, METH_NOARGS, "An independent hash in the same state (of the same class)."},
    {"__copy__", Sha1Copy, METH_NOARGS, nullptr},
    {"__deepcopy__", Sha1DeepCopy, METH_O, nullptr},
    {"close", Sha1Close, METH_NOARGS,
     "Frees the library's object, wiping its state; later calls raise InvalidArgumentError."},
    {"__enter__", Sha1Enter, METH_NOARGS, nullptr},
    {"__exit__", Sha1Exit, METH_VARARGS, nullptr},
    {"__reduce_ex__", Sha1Reduce, METH_O, nullptr},
    {nullptr, nullptr, 0, nullptr}};

PyGetSetDef sha1_getset[] = {{"closed", Sha1Closed, nullptr, "True after close().", nullptr},
                             {nullptr, nullptr, nullptr, nullptr, nullptr}};

PyType_Slot sha1_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(Sha1New)},
    {Py_tp_init, reinterpret_cast<void*>(Sha1Init)},
    {Py_tp_dealloc, reinterpret_cast<void*>(Sha1Dealloc)},
    {Py_tp_methods, sha1_methods},
    {Py_tp_getset, sha1_getset},
    {Py_tp_doc, const_cast<char*>(
                    "Sha1(data=b'', *, usedforsecurity=True, string=b'')\n--\n\n"
                    "An incremental SHA-1 hash (the library's TDCP_sha1), as hashlib.sha1: name, "
                    "digest_size, block_size, update, digest, hexdigest, copy; digest() does not "
                    "end the message. Data is any bytes-like object, or str (hashed as its UTF-8 "
                    "bytes), digested at once. usedforsecurity is accepted for hashlib's "
                    "signature and changes nothing. An object may be shared by threads; "
                    "copy.copy() and copy.deepcopy() give an independent hash, as copy() does; it "
                    "cannot be pickled. A signal that interrupts the update of a long message "
                    "leaves the hash unusable (its digest raises).")},
    {0, nullptr}};

PyType_Spec sha1_spec = {"norvane.Sha1", sizeof(Sha1Object), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, sha1_slots};

PyObject* Sha1Digest(PyObject*, PyObject* data_object) {
  if (!NeedLibrary()) return nullptr;
  uint8_t digest[NV_SHA1_DIGEST_SIZE];
  int status;
  if (PyBytes_Check(data_object)) {  // the common case, kept short
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(data_object, &data, &size) != 0) return nullptr;
    // Small bytes objects are hashed right here with the lock held. Larger ones jump to the
    // general path, whose own block holds the Input, so the jump does not skip its construction.
    if (size > kQuickLimit) goto general;
    status = nv.nv_sha1_digest(data, static_cast<size_t>(size), digest);
    if (status != NV_OK) return Raise(status);
    return BytesOf(reinterpret_cast<const char*>(digest), sizeof digest);
  }
general : {
  Input data;
  if (!data.Take(data_object, true)) return nullptr;
  // Up to 1048576 bytes go through one library call, without the lock if they exceed 4096. Only
  // longer inputs pay for a hash object, which is what lets signals be noticed between pieces.
  if (data.size <= static_cast<Py_ssize_t>(kPiece)) {
    status = Run(data.size, [&] {
      return nv.nv_sha1_digest(data.data, static_cast<size_t>(data.size), digest);
    });
    if (status != NV_OK) return Raise(status);
    return BytesOf(reinterpret_cast<const char*>(digest), sizeof digest);
  }
  nv_sha1* hash = nullptr;
  status = nv.nv_sha1_create(&hash);
  if (status != NV_OK) return Raise(status);
  PyObject* done = RunPieces(static_cast<size_t>(data.size), [&](size_t at, size_t piece) {
    return nv.nv_sha1_update(hash, data.data + at, piece);
  });
  if (done) {
    Py_DECREF(done);
    status = nv.nv_sha1_final(hash, digest);
  }
  // The hash is private to this call, so after an interruption it is simply destroyed and needs no
  // burning as in Sha1Append. It is freed before either error return below.
  nv.nv_sha1_destroy(hash);
  if (!done) return nullptr;
  if (status != NV_OK) return Raise(status);
  return BytesOf(reinterpret_cast<const char*>(digest), sizeof digest);
}
}

// ---- Blowfish -------------------------------------------------------------------------------

// blowfish_create(key, iv or None) and blowfish_create(passphrase, None, True): a keyed cipher.
PyObject* BlowfishCreate(PyObject*, PyObject* args) {
  PyObject *key_object, *iv_object = Py_None;
  int passphrase = 0;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "O|Op", &key_object, &iv_object, &passphrase))
    return nullptr;
  Input key, iv;
  if (!key.Take(key_object, true)) return nullptr;
  if (iv_object != Py_None) {
    if (!iv.Take(iv_object, false)) return nullptr;
    if (iv.size != NV_BLOCK_SIZE)
      return RaiseWith(NV_E_INVALID_ARGUMENT, "the IV must be 8 bytes", nullptr);
  }
  // The key length is passed in bits as int32_t. The largest size let through is 268435455 bytes,
  // giving 2147483640 bits; one byte more would give 2147483648, which no longer fits. A
  // passphrase is passed with its size in bytes, so it is exempt.
  if (!passphrase && key.size > INT32_MAX / 8) {
    PyErr_SetString(PyExc_OverflowError, "the key's size in bits does not fit the C interface");
    return nullptr;
  }
  nv_blowfish* cipher = nullptr;
  int status = nv.nv_blowfish_create(&cipher);
  if (status != NV_OK) return Raise(status);
  // The handle is made before the key is set up, so from then on one Py_DECREF of it also destroys
  // the cipher if the setup fails.
  PyObject* handle = NewHandle(kBlowfish, cipher);
  if (!handle) {
    nv.nv_blowfish_destroy(cipher);
    return nullptr;
  }
  // The passphrase form has no place for an IV, so one given with it is checked for its length but
  // not used.
  status = passphrase
               ? nv.nv_blowfish_init_str(cipher, key.data, static_cast<size_t>(key.size))
               : nv.nv_blowfish_init(
                     cipher, key.data, static_cast<int32_t>(key.size * 8),
                     iv_object == Py_None ? nullptr : reinterpret_cast<const uint8_t*>(iv.data));
  if (status != NV_OK) {
    Py_DECREF(handle);
    return Raise(status);
  }
  return handle;
}

PyObject* BlowfishControl(PyObject*, PyObject* args) {
  PyObject* h;
  int burn;
  if (!PyArg_ParseTuple(args, "Op", &h, &burn)) return nullptr;
  nv_blowfish* cipher = Live<nv_blowfish>(h, kBlowfish);
  if (!cipher) return nullptr;
  int status = burn ? nv.nv_blowfish_burn(cipher) : nv.nv_blowfish_reset(cipher);
  if (status != NV_OK) return Raise(status);
  Py_RETURN_NONE;
}

// The operations of blowfish_run: 0 ECB, 1 CBC, 2 CFB8, each enciphering (+) or deciphering.
using BlowfishFunction = int(NV_CALL*)(nv_blowfish*, const void*, void*, size_t);

// The numbers are 1 for ECB, 2 for CBC and 3 for CFB8, positive to encipher and negative to
// decipher; any other number, 0 included, gives null. blocks is set for ECB, whose functions count
// their last argument in blocks of 8 bytes instead of in bytes.
BlowfishFunction BlowfishOperation(int operation, bool* blocks) {
  *blocks = false;
  switch (operation) {
    case 1:
      *blocks = true;
      return nv.nv_blowfish_encrypt_ecb_blocks;
    case -1:
      *blocks = true;
      return nv.nv_blowfish_decrypt_ecb_blocks;
    case 2:
      return nv.nv_blowfish_encrypt_cbc;
    case -2:
      return nv.nv_blowfish_decrypt_cbc;
    case 3:
      return nv.nv_blowfish_encrypt_cfb8;
    case -3:
      return nv.nv_blowfish_decrypt_cfb8;
    default:
      return nullptr;
  }
}

// blowfish_run(handle, operation, data, out or None) -> bytes or None. Lengths are checked
// by the caller (whole blocks for ECB); long inputs run in pieces of whole blocks.
PyObject* BlowfishRun(PyObject*, PyObject* const* args, Py_ssize_t count) {
  // With METH_FASTCALL the arguments arrive as a plain array of borrowed references and no parser
  // has counted them, so this test must come before any args[i] is read.
  if (count != 4) {
    PyErr_SetString(PyExc_TypeError, "blowfish_run(handle, operation, data, out)");
    return nullptr;
  }
  int operation = static_cast<int>(PyLong_AsLong(args[1]));
  bool blocks = false;
  BlowfishFunction function = BlowfishOperation(operation, &blocks);
  if (!function) {
    if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "no such operation");
    return nullptr;
  }
  Input data;
  Output target;
  const char* source = nullptr;
  Py_ssize_t size = 0;
  PyObject* out_object = args[3];
  if (out_object != Py_None) {
    if (!target.Take(out_object)) return nullptr;
    // When out is the very object given as data, the work is done in place through the one
    // writable view, and no second view of the object is taken.
    if (out_object == args[2]) {
      source = target.data;
    } else {
      if (!data.Take(args[2], false)) return nullptr;
      // The sizes must agree because source and into advance by the same offset; a shorter out
      // would be overrun.
      if (data.size != target.size)
        return RaiseWith(NV_E_INVALID_ARGUMENT, "out must have the size of data", nullptr);
      source = data.data;
    }
    size = target.size;
  } else {
    if (!data.Take(args[2], false)) return nullptr;
    source = data.data;
    size = data.size;
  }
  if (blocks && size % NV_BLOCK_SIZE)
    return RaiseWith(NV_E_INVALID_ARGUMENT, "ECB takes whole 8-byte blocks", nullptr);
  nv_blowfish* cipher = Live<nv_blowfish>(args[0], kBlowfish);
  if (!cipher) return nullptr;
  PyObject* result = nullptr;
  char* into = target.data;
  // Without an out object the result goes into a new bytes object, which is filled completely
  // before it is returned.
  if (out_object == Py_None) {
    result = NewBytes(size, &into);
    if (!result) return nullptr;
  }
  PyObject* done = RunPieces(static_cast<size_t>(size), [&](size_t at, size_t piece) {
    // For ECB the count is turned into blocks: a full piece of 1048576 bytes is 131072 blocks. The
    // division leaves no remainder, because the total was checked above and every full piece is a
    // multiple of 8.
    return function(cipher, source + at, into + at, blocks ? piece / NV_BLOCK_SIZE : piece);
  });
  if (!done) {
    // A chain stopped half-way (a signal between pieces) would go on from the wrong place:
    // the cipher is burnt, so that every later call fails instead.
    if (!blocks) nv.nv_blowfish_burn(cipher);
    if (result) {
      // The new object may already hold part of the output, deciphered text perhaps, so it is
      // cleared before the reference is dropped. A caller's own out buffer is left as far as the
      // work got.
      Wipe(into, static_cast<size_t>(size));
      Py_DECREF(result);
    }
    return nullptr;
  }
  Py_DECREF(done);
  if (result) return result;
  Py_RETURN_NONE;
}

// ---- the age writer -------------------------------------------------------------------------

int AgeWriteOut(void* context, const uint8_t* data, size_t len) {
  // The context is the handle and not a CallState, because the callback is registered once, by
  // start, and then serves the later write and finish calls too. Each of those has its own
  // CallState, found through the handle's call field.
  Handle* self = static_cast<Handle*>(context);
  CallState* call = self->call;
  // Without a call in progress there is no saved thread state to take the lock with, so nothing
  // can be written; after a first failure nothing more is sent to the sink.
  if (!call || call->Failed()) return -1;
  call->Acquire();
  int result = 0;
  // The sink gets a copy, so it may keep the object after write returns, unlike the views that
  // CallWithView hands out.
  PyObject* piece = BytesOf(reinterpret_cast<const char*>(data), len);  // cipher text
  PyObject* written = piece ? PyObject_CallMethod(self->sink, "write", "O", piece) : nullptr;
  Py_XDECREF(piece);
  // Only an exception counts as failure and the returned value is dropped, so the sink's write has
  // to accept the whole piece.
  if (!written) {
    call->Keep();
    result = -1;
  } else {
    Py_DECREF(written);
  }
  call->Release();
  return result;
}

bool NeedAge() {
  // There is no loader hook for this library: load_age must have succeeded before any of the age
  // functions is used.
  if (age_loaded) return true;
  PyErr_SetString(PyExc_RuntimeError, "the age library is not loaded");
  return false;
}

PyObject* AgeApiVersion(PyObject*, PyObject*) {
  if (!NeedAge()) return nullptr;
  return PyLong_FromLong(age.nv_age_api_version());
}

PyObject* AgeRecipientCheck(PyObject*, PyObject* arg) {
  if (!NeedAge()) return nullptr;
  Input text;
  if (!text.Take(arg, true)) return nullptr;
  int status = age.nv_age_recipient_check(text.data, static_cast<size_t>(text.size));
  if (status != 0) return RaiseAge(status);
  Py_RETURN_NONE;
}

PyObject* AgeWriterCreate(PyObject*, PyObject* sink) {
  if (!NeedAge()) return nullptr;
  nv_age_writer* writer = nullptr;
  int status = age.nv_age_writer_create(&writer);
  if (status != 0) return RaiseAge(status);
  PyObject* handle = NewHandle(kAgeWriter, writer);
  if (!handle) {
    age.nv_age_writer_destroy(writer);
    return nullptr;
  }
  // The handle owns this reference until it is freed, so the sink outlives every callback, even if
  // the caller drops it after creating the writer.
  reinterpret_cast<Handle*>(handle)->sink = Py_NewRef(sink);
  return handle;
}

// age_writer(handle, what, argument...): 0 add a recipient (text), 1 set the passphrase
// (secret, work factor), 2 set the armor (flag), 3 start, 4 write (data), 5 finish.
PyObject* AgeWriterCall(PyObject*, PyObject* args) {
  PyObject *h, *argument = Py_None;
  int what, number = 0;
  if (!PyArg_ParseTuple(args, "Oi|Oi", &h, &what, &argument, &number)) return nullptr;
  nv_age_writer* writer = Live<nv_age_writer>(h, kAgeWriter);
  if (!writer) return nullptr;
  Handle* self = reinterpret_cast<Handle*>(h);
  Input data;
  // Only these three calls carry bytes. For the others data stays empty, and argument is either
  // the armor flag or unused.
  if ((what == 0 || what == 1 || what == 4) && !data.Take(argument, true)) return nullptr;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(data.data);
  size_t size = static_cast<size_t>(data.size);
  int status;
  switch (what) {
    case 0:
      status = age.nv_age_writer_add_recipient(writer, data.data, size);
      break;
    case 1: {
      Py_BEGIN_ALLOW_THREADS status = age.nv_age_writer_set_passphrase(writer, bytes, size, number);
      Py_END_ALLOW_THREADS break;
    }
    case 2:
      status = age.nv_age_writer_set_armor(writer, PyObject_IsTrue(argument));
      break;
    case 3:
    case 4:
    case 5: {
      // The lock is released during a call, so another thread, or the sink's own write method,
      // could enter with the same handle. A second call would replace self->call and mix up the
      // saved thread states, so it is refused.
      if (self->call) {
        PyErr_SetString(PyExc_RuntimeError, "the age writer is in a call");
        return nullptr;
      }
      CallState call;
      // Set before the lock is released, because the callback finds its state through this field,
      // and cleared once the lock is back, because call is a local that ends with this block.
      self->call = &call;
      call.Release();
      if (what == 3) {
        // self is handed over without a reference of its own. That holds because args keeps the
        // handle alive during this call, and HandleDealloc destroys the writer before the handle's
        // memory is freed.
        status = age.nv_age_writer_start(writer, AgeWriteOut, self);
      } else if (what == 4) {
        status = age.nv_age_writer_write(writer, bytes, size);
      } else {
        status = age.nv_age_writer_finish(writer);
      }
      call.Acquire();
      self->call = nullptr;
      // The sink's own exception is raised in preference to the writer's status, which would only
      // say that writing failed.
      if (call.RaiseKept()) return nullptr;
      break;
    }
    default:
      PyErr_SetString(PyExc_ValueError, "no such call");
      return nullptr;
  }
  if (status != 0) return RaiseAge(status);
  Py_RETURN_NONE;
}

// ---- the module -----------------------------------------------------------------------------

#define NV_FN(name, function, flags) \
  { name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function)), flags, nullptr }

// NV_FN casts through a generic function type, so the compiler cannot notice a flag that does not
// fit its function. METH_O passes one object as the second parameter, METH_VARARGS a tuple, and
// METH_FASTCALL, used by BlowfishRun, an array and its count.
PyMethodDef module_methods[] = {NV_FN("load", Load, METH_O),
                                NV_FN("load_age", LoadAge, METH_O),
                                NV_FN("set_hooks", SetHooks, METH_VARARGS),
                                NV_FN("identity", Identity, METH_O),
                                NV_FN("wipe", WipeBuffer, METH_O),
                                NV_FN("status_name", StatusName, METH_O),
                                NV_FN("cpu_path", CpuPath, METH_O),
                                NV_FN("set_cpu_path", SetCpuPath, METH_VARARGS),
                                NV_FN("cpu_names_refused", CpuNamesRefused, METH_NOARGS),
                                NV_FN("table_cell", TableCell, METH_VARARGS),
                                NV_FN("table_save", TableSave, METH_VARARGS),
                                NV_FN("mode_is_chained", ModeIsChained, METH_O),
                                NV_FN("mode_from_name", ModeFromName, METH_O),
                                NV_FN("cipher_create", CipherCreate, METH_NOARGS),
                                NV_FN("cipher_set_mode", CipherSetMode, METH_VARARGS),
                                NV_FN("cipher_get_mode", CipherGetMode, METH_O),
                                NV_FN("cipher_set_iv", CipherSetIv, METH_VARARGS),
                                NV_FN("cipher_get_iv", CipherGetIv, METH_O),
                                NV_FN("cipher_buffer", CipherBuffer, METH_VARARGS),
                                NV_FN("cipher_copy", CipherCopy, METH_VARARGS),
                                NV_FN("cipher_encrypt_string", CipherEncryptString, METH_VARARGS),
                                NV_FN("cipher_decrypt_string", CipherDecryptString, METH_VARARGS),
                                NV_FN("cipher_stream", CipherStream, METH_VARARGS),
                                NV_FN("cipher_file", CipherFile, METH_VARARGS),
                                NV_FN("decrypt_text", DecryptText, METH_VARARGS),
                                NV_FN("text_length", TextLength, METH_VARARGS),
                                NV_FN("encrypt_stream", EncryptStream, METH_VARARGS),
                                NV_FN("decrypt_stream", DecryptStream, METH_VARARGS),
                                NV_FN("sha1_digest", Sha1Digest, METH_O),
                                NV_FN("blowfish_create", BlowfishCreate, METH_VARARGS),
                                NV_FN("blowfish_control", BlowfishControl, METH_VARARGS),
                                NV_FN("blowfish_run", BlowfishRun, METH_FASTCALL),
                                NV_FN("age_api_version", AgeApiVersion, METH_NOARGS),
                                NV_FN("age_recipient_check", AgeRecipientCheck, METH_O),
                                NV_FN("age_writer_create", AgeWriterCreate, METH_O),
                                NV_FN("age_writer", AgeWriterCall, METH_VARARGS),
                                {nullptr, nullptr, 0, nullptr}};

int ModuleExec(PyObject* module) {
  PyObject* type = PyType_FromSpec(&handle_spec);
  if (!type) return -1;
  // The global keeps the reference from PyType_FromSpec, while PyModule_AddObjectRef adds one for
  // the module, so the pointer stays valid even if the name is deleted from the module.
  handle_type = reinterpret_cast<PyTypeObject*>(type);
  if (PyModule_AddObjectRef(module, "Handle", type) != 0) return -1;
  PyObject* hash_type = PyType_FromSpec(&sha1_spec);
  if (!hash_type) return -1;
  sha1_type = reinterpret_cast<PyTypeObject*>(hash_type);
  // These become class attributes, so they can be read from the type as well as from each hash, as
  // with hashlib. The entries may be null here when their creation failed; the loop tests for
  // that.
  PyObject* attributes[] = {PyUnicode_FromString("sha1"), PyLong_FromLong(NV_SHA1_DIGEST_SIZE),
                            PyLong_FromLong(NV_SHA1_BLOCK_SIZE)};
  const char* names[] = {"name", "digest_size", "block_size"};
  bool good = true;
  for (int i = 0; i < 3; ++i) {
    // After a failure good stays false and the remaining attributes are not set, but the loop
    // still runs to the end so that each reference is released.
    good = good && attributes[i] && PyObject_SetAttrString(hash_type, names[i], attributes[i]) == 0;
    Py_XDECREF(attributes[i]);
  }
  if (!good || PyModule_AddObjectRef(module, "Sha1", hash_type) != 0) return -1;
  // Gives the Python side the same limit that decides here whether the lock is released. The
  // call's result, 0 or -1, is also the outcome of the whole setup.
  return PyModule_AddIntConstant(module, "QUICK_LIMIT", kQuickLimit);
}

PyModuleDef_Slot module_slots[] = {{Py_mod_exec, reinterpret_cast<void*>(ModuleExec)},
                                   {0, nullptr}};

// The module's state size is 0, because the library tables, hooks and types live in the file-level
// variables above and not in memory of each module object.
PyModuleDef module_def = {PyModuleDef_HEAD_INIT,
                          "norvane._native",
                          "The norvane package's bridge to the libraries' C interfaces.",
                          0,
                          module_methods,
                          module_slots,
                          nullptr,
                          nullptr,
                          nullptr};

}  // namespace

// Returns the definition, not a finished module: the import system creates the module from it and
// then runs ModuleExec through the exec slot, where errors of the setup are raised.
PyMODINIT_FUNC PyInit__native(void) {
  return PyModuleDef_Init(&module_def);
}
