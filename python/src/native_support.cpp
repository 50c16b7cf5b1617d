// What the module's parts share: raising the package's errors, buffers, handles, and the
// stream callbacks of calls with the interpreter's lock released.
#include "native.h"

#ifdef _WIN32
#include <io.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace norvane::python {

// ---- errors ---------------------------------------------------------------------------------

// Raises the package's exception for status, with message, through the factory that the
// package registered (norvane._errors.error_for).
PyObject* RaiseWith(int status, const char* message, PyObject* filename) {
  // With "replace", bytes that are not UTF-8 become replacement characters, so a badly encoded
  // message does not hide the real error behind a decoding one.
  PyObject* text =
      PyUnicode_DecodeUTF8(message, static_cast<Py_ssize_t>(strlen(message)), "replace");
  if (!text) return nullptr;
  // Until set_hooks has run there is no package exception to build, so the text goes out as a
  // RuntimeError and the status is dropped.
  if (!error_factory) {
    PyErr_SetObject(PyExc_RuntimeError, text);
    Py_DECREF(text);
    return nullptr;
  }
  PyObject* error =
      PyObject_CallFunction(error_factory, "iOO", status, text, filename ? filename : Py_None);
  Py_DECREF(text);
  // The factory itself failed: its own exception stands.
  if (!error) return nullptr;
  // Passing the instance together with its own type raises that very object, with whatever
  // attributes the factory gave it.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
  Py_DECREF(error);
  return nullptr;
}

// Returns null like RaiseWith, so a caller can return its result directly. The function pointer is
// tested as well as the message, because nv is filled only once the library is loaded.
PyObject* Raise(int status, PyObject* filename) {
  const char* message = nv.nv_last_error_message ? nv.nv_last_error_message() : nullptr;
  return RaiseWith(status, message ? message : "", filename);
}

// Calls through the age table without a test, so the age writer must already be loaded.
PyObject* RaiseAge(int status) {
  const char* message = age.nv_age_last_error_message();
  return RaiseWith(status, message ? message : "", nullptr);
}

// The text is fixed because no library call was made that could have left a message.
PyObject* RaiseClosed() {
  return RaiseWith(NV_E_INVALID_ARGUMENT, "operation on a closed norvane object", nullptr);
}

// set_hooks(error_factory, loader): the package's exceptions and its library search.
PyObject* SetHooks(PyObject*, PyObject* args) {
  PyObject *factory, *load;
  if (!PyArg_ParseTuple(args, "OO", &factory, &load)) return nullptr;
  // The new hooks are stored before the old ones are released: dropping a last reference can run
  // Python code, which must not find a dangling pointer here.
  PyObject* old_factory = error_factory;
  PyObject* old_loader = loader;
  error_factory = Py_NewRef(factory);
  loader = Py_NewRef(load);
  Py_XDECREF(old_factory);
  Py_XDECREF(old_loader);
  Py_RETURN_NONE;
}

// A new bytes object of size bytes to write into before it is returned.
PyObject* NewBytes(Py_ssize_t size, char** data) {
  // The contents start uninitialised, so the caller has to fill all size bytes. On failure *data
  // is left untouched, and the result must be checked first.
  PyObject* result = PyBytes_FromStringAndSize(nullptr, size);
  if (result) *data = PyBytes_AsString(result);
  return result;
}

// A bytes object of data, wiping the bytes object when its creation fails half-way is moot.
PyObject* BytesOf(const char* data, size_t size) {
  // The data is copied, so callers may pass a local array such as a digest.
  return PyBytes_FromStringAndSize(data, static_cast<Py_ssize_t>(size));
}

// On success the caller owns the reference in *encoded.
bool Path(PyObject* object, PyObject** encoded) {
  if (!PyUnicode_FSConverter(object, encoded)) return false;
  // C functions stop at the first null byte and would use a shortened path. For a, null, b, strlen
  // gives 1 but the object's size is 3, so the two differ and the path is refused.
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

PyTypeObject* handle_type = nullptr;

// The pointer is cleared first, so close followed by deallocation frees the library's object once.
// As the pointer is untyped, kind alone selects the destroy function and must match what NewHandle
// was given.
void Destroy(Handle* self) {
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

// Gives back what PyObject_New took in NewHandle: the memory, and then the reference to the heap
// type, whose pointer is read while the object still exists.
void HandleDealloc(PyObject* object) {
  Handle* self = reinterpret_cast<Handle*>(object);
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
  // A second close is harmless, because Destroy returns at once on a null pointer.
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

// Without the base-type flag the type cannot be subclassed, so the plain PyObject_New and
// PyObject_Free pair is enough.
PyType_Spec handle_spec = {"norvane._native.Handle", sizeof(Handle), 0, Py_TPFLAGS_DEFAULT,
                           handle_slots};

// The handle takes over pointer only on success. When this returns null, the caller still owns the
// library's object and has to destroy it.
PyObject* NewHandle(int kind, void* pointer) {
  Handle* self = PyObject_New(Handle, handle_type);
  if (!self) return nullptr;
  // PyObject_New sets up only the object header, so each field needs a value here before
  // HandleDealloc or HandleClose can read it.
  self->pointer = pointer;
  self->kind = kind;
  self->sink = nullptr;
  self->call = nullptr;
  return reinterpret_cast<PyObject*>(self);
}

// The result of a Python callback as an integer in [low, high] (lock held).
bool Fit(PyObject* result, long long low, long long high, const char* what, long long* out) {
  // Consumes the reference to result, so a call can be passed in directly. Null means that the
  // call raised, and its exception is left in place.
  if (!result) return false;
  // Accepts an int or an object with __index__; a float or None is refused.
  PyObject* number = PyNumber_Index(result);
  Py_DECREF(result);
  if (!number) {
    PyErr_Format(PyExc_TypeError, "the result of the stream's %s must be an integer", what);
    return false;
  }
  int overflow = 0;
  long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
  Py_DECREF(number);
  // The bounds keep a wrong answer from the library: for a read of 4096 bytes, a result of 5000 or
  // -1 is an error, so the library is not told of more bytes than its buffer holds.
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
  // The view is on the library's memory itself, not a copy, and that memory need not outlive the
  // callback. The flags make it writable for a read and read-only for a write.
  PyObject* view = PyMemoryView_FromMemory(static_cast<char*>(buffer), count, flags);
  if (!view) return nullptr;
  PyObject* result = PyObject_CallMethod(s->object, method, "O", view);
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);  // the call's exception, kept over the release
  PyObject* released = PyObject_CallMethod(view, "release", nullptr);
  Py_DECREF(view);
  if (!released) {  // the object kept an export of the view: refused
    // The error from the release replaces any exception of the call, and the call's result is
    // dropped even if it succeeded.
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    Py_XDECREF(result);
    return nullptr;
  }
  Py_DECREF(released);
  // After a successful call the three are null, and restoring them leaves no exception set.
  PyErr_Restore(type, value, traceback);
  return result;
}

// The frame around each stream callback. Work on a descriptor runs without the interpreter's lock,
// work on an object with it. A negative value tells the library of failure, while the exception
// waits in the CallState for Finish.
template <typename Body>
long long Callback(Stream* s, Body body) {
  // Once one callback has failed, later ones in the same call refuse at once and leave the stream
  // alone.
  if (s->call->Failed()) return -1;
  if (s->fd >= 0) {
    if (!s->call->Signals()) return -1;
    return body();
  }
  s->call->Acquire();
  long long value = body();
  // An exception can be pending even when the value looks good, so both are tested. Keep has to
  // run before Release, while the interpreter's lock is still held.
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
      // A signal that arrives before any data ends read with EINTR, which is no failure, so it is
      // tried again. A short count is passed on as it is, and 0 means the end of the file.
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
      // One write may take only part of the data: of 10 bytes it may take 6, leaving 4 for the
      // next round. A descriptor stream thus reports the full count or -1.
      while (left > 0) {
#ifdef _WIN32
        int put = _write(s->fd, at, static_cast<unsigned>(left));
#else
        ssize_t put = write(s->fd, at, static_cast<size_t>(left));
        if (put < 0 && errno == EINTR) continue;
#endif
        // Zero counts as failure too, since a descriptor that takes nothing would keep this loop
        // going for ever.
        if (put <= 0) return -1;
        at += put;
        left -= static_cast<int32_t>(put);
      }
      return count;
    }
    long long put = -1;
    // Unlike the descriptor branch, this makes one call and passes a short count on to the
    // library. The const_cast only satisfies the view's signature, as the view is read-only.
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
      return lseek(s->fd, static_cast<off_t>(offset), origin);
#endif
    }
    long long at = -1;
    // The object's seek must return the new position; one that returns None fails in Fit. The
    // origin is passed on unchanged, as it is to the system's call.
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
      // Asking the descriptor for its status leaves the file position where it was.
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
    PyObject* result =
        PyObject_CallMethod(s->object, "set_size", "L", static_cast<long long>(size));
    // Any result will do here, None included; only an exception counts as failure.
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
    s->fd = static_cast<int>(PyLong_AsLong(object));
    // A negative fd marks a stream over an object, so a negative number cannot be accepted.
    // PyLong_AsLong also gives -1 for a number too large for it, and its OverflowError is then
    // kept.
    if (s->fd < 0) {
      if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "a negative file descriptor");
      return false;
    }
  } else {
    // Borrowed: the caller must keep the object alive for as long as the stream is used.
    s->object = object;
  }
  // The context is the address of the stream itself, so it must not be moved or go out of scope
  // before the library has finished with the callbacks.
  s->callbacks.context = s;
  s->callbacks.read = StreamRead;
  s->callbacks.write = StreamWrite;
  s->callbacks.seek = StreamSeek;
  s->callbacks.size = StreamSize;
  s->callbacks.set_size = StreamSetSize;
  return true;
}

// Ends a call with callbacks: raises what a callback raised, else the status's error.
PyObject* Finish(CallState* call, int status, PyObject* filename) {
  // The kept exception comes first, because it is the cause and the library's status merely its
  // consequence.
  if (call->RaiseKept()) return nullptr;
  if (status != NV_OK) return Raise(status, filename);
  Py_RETURN_NONE;
}

PyMethodDef kSupportMethods[] = {NV_FN("set_hooks", SetHooks, METH_VARARGS),
                                 NV_FN("wipe", WipeBuffer, METH_O),
                                 {nullptr, nullptr, 0, nullptr}};

}  // namespace norvane::python
