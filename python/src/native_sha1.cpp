// The module's SHA-1: the type Sha1 and the one-call digest.
#include "native.h"

namespace norvane::python {

// ---- SHA-1 ----------------------------------------------------------------------------------

// The type Sha1 (norvane.Sha1): hashlib's shape, with the object's own lock around every call
// into the library, so that one object may be shared by threads.
struct Sha1Object {
  // Null until Sha1Init stores a hash, and null again after Sha1Close; update, digest and copy
  // test for this under the lock and raise the closed-object error.
  PyObject_HEAD nv_sha1* hash;
  // Guards both the hash pointer and the library's state behind it. Sha1New creates it, so it
  // exists before any method can run.
  PyThread_type_lock lock;
};

PyTypeObject* sha1_type = nullptr;

// Takes the object's lock, releasing the interpreter's lock while it waits.
void Sha1Lock(Sha1Object* self) {
  // The free lock is taken without giving up the interpreter's lock. If it is busy, waiting with
  // the interpreter's lock held could deadlock: the owner may have released that lock inside a
  // long Sha1Append and needs it back before it can unlock.
  if (PyThread_acquire_lock(self->lock, NOWAIT_LOCK)) return;
  Py_BEGIN_ALLOW_THREADS PyThread_acquire_lock(self->lock, WAIT_LOCK);
  Py_END_ALLOW_THREADS
}

// The lock is not recursive: code that holds it must not call another function that takes it, and
// each path out of a locked section has to come through here once.
void Sha1Unlock(Sha1Object* self) {
  PyThread_release_lock(self->lock);
}

// Leaves hash null, so an object whose Sha1Init never ran behaves like a closed one. Sha1Copy uses
// this to get an empty twin that it fills with a clone.
PyObject* Sha1New(PyTypeObject* type, PyObject*, PyObject*) {
  // The stable ABI hides the type's fields, so the slot is asked for. Using the allocator of the
  // type passed in gives a subclass instance its full size.
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  Sha1Object* self = reinterpret_cast<Sha1Object*>(alloc(type, 0));
  if (!self) return nullptr;
  self->hash = nullptr;
  self->lock = PyThread_allocate_lock();
  if (!self->lock) {
    // This runs Sha1Dealloc on the half-made object, which is why that function tests both fields
    // for null.
    Py_DECREF(self);
    return PyErr_NoMemory();
  }
  return reinterpret_cast<PyObject*>(self);
}

// Takes no lock: with the last reference gone, no method can still be running on the object.
void Sha1Dealloc(PyObject* object) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  PyTypeObject* type = Py_TYPE(object);
  if (self->hash) nv.nv_sha1_destroy(self->hash);
  if (self->lock) PyThread_free_lock(self->lock);
  auto free = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free(object);
  // An instance of a heap type owns a reference to its type. It is dropped last, through the
  // pointer read before the object's memory was freed.
  Py_DECREF(type);
}

// Appends data to the hash (lock held). A failure, or a signal between the pieces of a long
// message, burns the hash, so that a later digest fails instead of giving the digest of part
// of it.
PyObject* Sha1Append(nv_sha1* hash, const Input& data) {
  // The caller's lock is held across all pieces, so another thread's update cannot land between
  // two of them.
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
  // One positional argument and no keywords skips the parser; every other form, including no
  // arguments, goes through it.
  if (kwargs || PyTuple_Size(args) != 1) {
    static const char* names[] = {"data", "usedforsecurity", "string", nullptr};
    // After "$" the arguments are keyword-only, so just data can be positional. The "p" stores the
    // truth value of usedforsecurity as an int, which is not read again.
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|O$pO:Sha1", const_cast<char**>(names),
                                     &data_object, &usedforsecurity, &string_object))
      return -1;
    if (data_object && string_object) {
      PyErr_SetString(PyExc_TypeError, "'data' and 'string' are the same argument: give one");
      return -1;
    }
    if (!data_object) data_object = string_object;
  } else {
    data_object = PyTuple_GetItem(args, 0);
  }
  if (!NeedLibrary()) return -1;
  Input data;
  if (data_object && !data.Take(data_object, true)) return -1;
  // The new hash is created and fed before self is touched. A failure therefore leaves the
  // object's earlier hash as it was, and no lock is needed while no other thread can see the new
  // one.
  nv_sha1* hash = nullptr;
  int status = nv.nv_sha1_create(&hash);
  if (status != NV_OK) {
    Raise(status);
    return -1;
  }
  PyObject* done = Sha1Append(hash, data);
  if (!done) {
    nv.nv_sha1_destroy(hash);
    return -1;
  }
  Py_DECREF(done);
  // __init__ may be called again on a live object, so the pointer is swapped under the lock. The
  // old hash is destroyed after the unlock, when no method can reach it any more.
  Sha1Lock(self);
  nv_sha1* old = self->hash;
  self->hash = hash;
  Sha1Unlock(self);
  if (old) nv.nv_sha1_destroy(old);
  return 0;
}

PyObject* Sha1Update(PyObject* object, PyObject* data_object) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  Input data;
  // The argument is converted before the lock is taken, so a bad one fails without touching the
  // hash or holding up other threads.
  if (!data.Take(data_object, true)) return nullptr;
  Sha1Lock(self);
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
  // Only the clone needs the lock. Finishing works on the twin, which belongs to this call alone,
  // so other threads can go on with the object meanwhile.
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
    // High half first: the byte 0xa9 gives 'a' (10) and then '9'. No terminator is written, since
    // the length is passed to the decoder.
    text[2 * i] = digits[digest[i] >> 4];
    text[2 * i + 1] = digits[digest[i] & 15];
  }
  return PyUnicode_DecodeASCII(text, sizeof text, "strict");
}

// An independent hash in the same state, of the same class.
PyObject* Sha1Copy(PyObject* object, PyObject*) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  // Sha1New is called directly, so no __init__ runs, not even a subclass's with other parameters.
  // Attributes set on a subclass instance are not carried over.
  PyObject* twin_object = Sha1New(Py_TYPE(object), nullptr, nullptr);
  if (!twin_object) return nullptr;
  Sha1Lock(self);
  // Stays in place when self has no hash, so a closed source ends in the same failure branch as a
  // failed clone.
  int status = NV_E_INVALID_ARGUMENT;
  // The clone goes straight into the twin, which owns it from then on and frees it in Sha1Dealloc.
  // The twin's own lock is not needed, as no one else has the twin yet.
  if (self->hash)
    status = nv.nv_sha1_clone(self->hash, &reinterpret_cast<Sha1Object*>(twin_object)->hash);
  Sha1Unlock(self);
  if (status != NV_OK) {
    Py_DECREF(twin_object);
    return self->hash ? Raise(status) : RaiseClosed();
  }
  return twin_object;
}

// The memo argument is ignored: the state holds no Python objects, so a deep copy is the same as a
// copy.
PyObject* Sha1DeepCopy(PyObject* object, PyObject*) {
  return Sha1Copy(object, nullptr);
}

// Detaches the pointer under the lock and destroys the hash outside it. An update in progress
// finishes first, and a second close finds null and does nothing.
PyObject* Sha1Close(PyObject* object, PyObject*) {
  Sha1Object* self = reinterpret_cast<Sha1Object*>(object);
  Sha1Lock(self);
  nv_sha1* hash = self->hash;
  self->hash = nullptr;
  Sha1Unlock(self);
  if (hash) nv.nv_sha1_destroy(hash);
  Py_RETURN_NONE;
}

PyObject* Sha1Enter(PyObject* object, PyObject*) {
  return Py_NewRef(object);
}

// Returns None, which is false, so an exception from the with block carries on.
PyObject* Sha1Exit(PyObject* object, PyObject*) {
  return Sha1Close(object, nullptr);
}

PyObject* Sha1Reduce(PyObject* object, PyObject*) {
  PyObject* name = PyType_GetName(Py_TYPE(object));
  if (name) PyErr_Format(PyExc_TypeError, "cannot pickle '%U' object", name);
  Py_XDECREF(name);
  return nullptr;
}

// Also true for an object whose __init__ never ran, since its hash is null too.
PyObject* Sha1Closed(PyObject* object, void*) {
  return PyBool_FromLong(reinterpret_cast<Sha1Object*>(object)->hash == nullptr);
}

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

// The attributes name, digest_size and block_size are not in these slots: ModuleExec sets them on
// the finished type.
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

// Subclassing is allowed, which is why allocation and freeing go through the object's actual type
// and not through sha1_type.
PyType_Spec sha1_spec = {"norvane.Sha1", sizeof(Sha1Object), 0,
                         Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, sha1_slots};

// Takes one of three routes: a bytes object of up to kQuickLimit bytes is digested directly, other
// data of up to kPiece bytes in one call through Run, and anything longer in pieces on a temporary
// hash.
PyObject* Sha1Digest(PyObject*, PyObject* data_object) {
  if (!NeedLibrary()) return nullptr;
  uint8_t digest[NV_SHA1_DIGEST_SIZE];
  int status;
  if (PyBytes_Check(data_object)) {  // the common case, kept short
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(data_object, &data, &size) != 0) return nullptr;
    if (size > kQuickLimit) goto general;
    status = nv.nv_sha1_digest(data, static_cast<size_t>(size), digest);
    if (status != NV_OK) return Raise(status);
    return BytesOf(reinterpret_cast<const char*>(digest), sizeof digest);
  }
// Long bytes objects jump here and other types fall through. Before C++23 a label must be followed
// by a statement, not a declaration, hence the block.
general : {
  Input data;
  if (!data.Take(data_object, true)) return nullptr;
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
  // The digest is finished only when every piece went in. Otherwise RunPieces has already set the
  // exception, and it is passed on after the hash is destroyed.
  if (done) {
    Py_DECREF(done);
    status = nv.nv_sha1_final(hash, digest);
  }
  nv.nv_sha1_destroy(hash);
  if (!done) return nullptr;
  if (status != NV_OK) return Raise(status);
  return BytesOf(reinterpret_cast<const char*>(digest), sizeof digest);
}
}

PyMethodDef kSha1Methods[] = {NV_FN("sha1_digest", Sha1Digest, METH_O),
                              {nullptr, nullptr, 0, nullptr}};

}  // namespace norvane::python
