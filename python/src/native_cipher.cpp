// The module's identity, table and mode calls, the own cipher (TZavidizCipher) and whole
// inputs through the formats' codec.
#include "native.h"

namespace norvane::python {

// ---- identity, table, modes -----------------------------------------------------------------

PyObject* Text(const char* text) {
  // A null string from the library becomes None, and bytes that are not valid UTF-8 are replaced,
  // so odd text does not raise a decoding error.
  if (!text) Py_RETURN_NONE;
  return PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlen(text)), "replace");
}

PyObject* Identity(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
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
  // PyLong_AsLong gives -1 for an argument that is no integer, which ends up here too; its own
  // exception is kept and not covered by the ValueError.
  if (!PyErr_Occurred()) PyErr_SetString(PyExc_ValueError, "no such identity");
  return nullptr;
}

PyObject* StatusName(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
  int status = PyLong_AsLong(arg);
  // -1 can be a real number as well as the sign of a failed conversion, so only a pending
  // exception tells the two apart.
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
  // The cell value is used only after NV_OK, and as a uint16_t it fits a Python int made from a
  // long.
  if (status != NV_OK) return Raise(status);
  return PyLong_FromLong(value);
}

PyObject* TableSave(PyObject*, PyObject* args) {
  PyObject *path, *name;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "OO", &path, &name)) return nullptr;
  PyObject* encoded = nullptr;
  // Path leaves a new bytes object in encoded. It must live until the library has finished with
  // the characters inside it, so it is released after the call.
  if (!Path(path, &encoded)) return nullptr;
  int status;
  Py_BEGIN_ALLOW_THREADS status = nv.nv_table_save(PyBytes_AsString(encoded));
  Py_END_ALLOW_THREADS Py_DECREF(encoded);
  // The separate name argument serves only the error; the file that is written is given by path.
  if (status != NV_OK) return Raise(status, name);
  Py_RETURN_NONE;
}

PyObject* ModeIsChained(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
  int mode = PyLong_AsLong(arg);
  if (mode == -1 && PyErr_Occurred()) return nullptr;
  int answer = nv.nv_mode_is_chained(mode);
  // One int carries two things: a negative answer is a status to raise, while zero and above is
  // the truth value.
  if (answer < 0) return Raise(answer);
  return PyBool_FromLong(answer);
}

PyObject* ModeFromName(PyObject*, PyObject* arg) {
  if (!NeedLibrary()) return nullptr;
  PyObject* encoded = nullptr;
  // Path is used here just to get a zero-terminated byte string from the argument; no file is
  // involved.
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
  // When no handle could be made, the cipher is destroyed and the null handle is returned with the
  // error that NewHandle left.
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
  // The library gets a bare pointer with no length, so a shorter IV would be read past its end;
  // the size is settled before the call.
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
  // The IV is copied from the stack array into a new bytes object, so later changes to the cipher
  // do not show in it.
  return BytesOf(reinterpret_cast<const char*>(iv), sizeof iv);
}

// cipher_buffer(handle, direction, buffer, key): in place; cipher_copy(handle, direction,
// data, key) -> bytes: the same on the new bytes object that is returned (the one copy).
int CipherBufferCall(nv_cipher* cipher, int direction, char* data, Py_ssize_t size,
                     const Input& key) {
  // This test guards the cast to int32_t below: 2147483647 bytes pass, 2147483648 would turn
  // negative. The callers make the same test earlier to give a clearer message.
  if (size > INT32_MAX) return NV_E_INVALID_ARGUMENT;
  // Any direction above zero enciphers; zero and negative numbers decipher.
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
  // The buffer must be writable, as the result replaces its contents; the key is only read.
  if (!buffer.Take(buffer_object) || !key.Take(key_object, true)) return nullptr;
  if (buffer.size > INT32_MAX)
    return RaiseWith(NV_E_INVALID_ARGUMENT, "a buffer of the cipher holds at most 2**31 - 1 bytes",
                     nullptr);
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
  // The size is tested before the result is allocated, so an input that is too large costs no
  // memory.
  if (data.size > INT32_MAX)
    return RaiseWith(NV_E_INVALID_ARGUMENT, "a buffer of the cipher holds at most 2**31 - 1 bytes",
                     nullptr);
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  char* out = nullptr;
  PyObject* result = NewBytes(data.size, &out);
  if (!result) return nullptr;
  // The cipher works in place, so the data is copied into the new bytes object first and the
  // caller's data stays unchanged. Writing into a bytes object is allowed here because no other
  // code has seen it yet.
  std::memcpy(out, data.data, static_cast<size_t>(data.size));
  int status = CipherBufferCall(cipher, direction, out, data.size, key);
  if (status != NV_OK) {
    // After a failure the object can still hold a copy of the input, or part of the output, so it
    // is wiped before its memory is given back.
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
  // The library first tells how much room the line needs for this text length in the cipher's
  // current mode setting; need is then both the size allocated and the limit passed to the
  // enciphering call.
  int status = nv.nv_cipher_string_size(cipher, static_cast<size_t>(text.size), &need);
  if (status != NV_OK) return Raise(status);
  Scratch out;  // the line is cipher text, but the library works in it while enciphering
  if (!out.Allocate(need)) return nullptr;
  status = Run(text.size, [&] {
    return nv.nv_cipher_encrypt_string(cipher, text.data, static_cast<size_t>(text.size), key.data,
                                       static_cast<size_t>(key.size), out.data, need, &length);
  });
  if (status != NV_OK) return Raise(status);
  // Only the length that the library reported is turned into a str, not the whole buffer of need
  // bytes. The strict decoding raises if a byte is not ASCII.
  return PyUnicode_DecodeASCII(out.data, static_cast<Py_ssize_t>(length), "strict");
}

PyObject* CipherDecryptString(PyObject*, PyObject* args) {
  PyObject *h, *line_object, *key_object;
  int filter;
  // The p format accepts any object and turns its truth value into 0 or 1 for filter.
  if (!PyArg_ParseTuple(args, "OOOp", &h, &line_object, &key_object, &filter)) return nullptr;
  Input line, key;
  if (!line.Take(line_object, true) || !key.Take(key_object, true)) return nullptr;
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  if (!cipher) return nullptr;
  Scratch out;  // the output is never longer than the line
  if (!out.Allocate(static_cast<size_t>(line.size))) return nullptr;
  size_t length = 0;
  int status = Run(line.size, [&] {
    // The line's size is passed twice, once as the input length and once as the room in out, which
    // was allocated with just that size.
    return nv.nv_cipher_decrypt_string(cipher, line.data, static_cast<size_t>(line.size), key.data,
                                       static_cast<size_t>(key.size), filter, out.data,
                                       static_cast<size_t>(line.size), &length);
  });
  if (status != NV_OK) return Raise(status);
  // The result is bytes and not str, so deciphered data need not be valid in any text encoding.
  return BytesOf(out.data, length);
}

// A reader of the form that the input's first bytes begin, with the key, and Out allocated for
// what one update of the whole input gives (*Bound bytes); nullptr with the error raised.
nv_reader* OpenReader(const Input& In, const Input& Key, Scratch* Out, size_t* Bound) {
  const size_t size = static_cast<size_t>(In.size);
  // At most 64 bytes are shown to the guess: an input of 10 bytes gives all 10, one of 1000 gives
  // the first 64. A negative result is a status, not a form.
  const int form = nv.nv_guess_form(In.data, size < 64 ? size : 64);
  if (form < 0) {
    Raise(form);
    return nullptr;
  }
  // The bound is asked for one update with the whole input, so a caller must not feed the reader
  // more than In in that update.
  int status = nv.nv_codec_bound(form, NV_CODEC_READER_UPDATE, size, Bound);
  if (status != NV_OK) {
    Raise(status);
    return nullptr;
  }
  nv_reader* reader = nullptr;
  status = nv.nv_reader_create(&reader, form, Key.data, static_cast<size_t>(Key.size));
  if (status != NV_OK) {
    Raise(status);
    return nullptr;
  }
  // The reader already exists at this point and the caller will get only nullptr, so it is
  // destroyed here. On success the caller owns it and must destroy it.
  if (!Out->Allocate(*Bound)) {
    nv.nv_reader_destroy(reader);
    return nullptr;
  }
  return reader;
}

// decrypt_text(line, key) -> (text, mode or None): the whole input through the codec's reader.
PyObject* DecryptText(PyObject*, PyObject* args) {
  PyObject *line_object, *key_object;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "OO", &line_object, &key_object)) return nullptr;
  Input line, key;
  if (!line.Take(line_object, true) || !key.Take(key_object, true)) return nullptr;
  size_t size = static_cast<size_t>(line.size);
  Scratch out;
  size_t bound = 0;
  // A null reader means that OpenReader has raised the error and cleaned up after itself.
  // Otherwise every path below must reach nv_reader_destroy.
  nv_reader* reader = OpenReader(line, key, &out, &bound);
  if (!reader) return nullptr;
  size_t length = 0;
  int ready = 0, mode = 0;
  int status = Run(line.size, [&] {
    // Each step runs only if the one before it gave NV_OK, so s ends as the first failure. The
    // tail is set before the update, and the header is read after finish; the lambda uses no
    // Python objects, only the pointers and sizes taken before.
    int s = nv.nv_reader_set_tail(reader, line.data, size);
    if (s == NV_OK) s = nv.nv_reader_update(reader, line.data, size, out.data, bound, &length);
    if (s == NV_OK) s = nv.nv_reader_finish(reader);
    if (s == NV_OK) s = nv.nv_reader_header(reader, &ready, &mode, nullptr, nullptr, nullptr);
    return s;
  });
  // The reader is no longer needed once the status, length and mode are in local variables, and
  // destroying it before the test covers success and failure alike.
  nv.nv_reader_destroy(reader);
  if (status != NV_OK) return Raise(status);
  PyObject* text = BytesOf(out.data, length);
  if (!text) return nullptr;
  // Without a ready header the mode variable still holds its initial 0, which could be mistaken
  // for a mode, so None is returned in its place.
  PyObject* mode_object = ready ? PyLong_FromLong(mode) : Py_NewRef(Py_None);
  if (!mode_object) {
    Py_DECREF(text);
    return nullptr;
  }
  // PyTuple_Pack takes its own references, so both local ones are dropped whether or not the tuple
  // was made.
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
  Scratch out;  // text deciphered on the way: wiped
  size_t bound = 0;
  nv_reader* reader = OpenReader(first, key, &out, &bound);
  if (!reader) return nullptr;
  size_t length = 0;
  int ready = 0, mode = 0;
  int64_t text_len = 0;
  // No tail is set and finish is not called, because the input is only the beginning of a longer
  // one and its end cannot be checked. The deciphered bytes are not returned; just the header
  // matters.
  int status = nv.nv_reader_update(reader, first.data, size, out.data, bound, &length);
  if (status == NV_OK)
    status = nv.nv_reader_header(reader, &ready, &mode, &text_len, nullptr, nullptr);
  nv.nv_reader_destroy(reader);
  if (status != NV_OK) return Raise(status);
  // An incomplete header is no error but an answer: the caller gets None and can try again with
  // more bytes.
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
  // The call is declared before the stream, which is set up with a pointer to it. Locals are
  // destroyed in reverse order, so the stream goes first and its pointer stays valid.
  CallState call;
  Stream stream;
  if (!MakeStream(stream_object, &call, &stream)) return nullptr;
  auto function = direction > 0 ? nv.nv_cipher_encrypt_stream : nv.nv_cipher_decrypt_stream;
  // From here to Acquire this function must not touch Python objects itself. The key's pointer
  // stays usable because the Input that took it lives until the function returns.
  call.Release();
  int status = function(cipher, &stream.callbacks, key.data, static_cast<size_t>(key.size));
  call.Acquire();
  // Finish gets the call as well as the status, so an error kept during a callback can be told
  // from a failure of the library.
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
  // The key is taken first, so if it fails Path has not run and there is no encoded path to
  // release.
  if (!key.Take(key_object, true) || !Path(path, &encoded)) return nullptr;
  nv_cipher* cipher = Live<nv_cipher>(h, kCipher);
  // This is the one early return after encoded was made, so it has to release it by hand.
  if (!cipher) {
    Py_DECREF(encoded);
    return nullptr;
  }
  auto function = direction > 0 ? nv.nv_cipher_encrypt_file : nv.nv_cipher_decrypt_file;
  int status;
  // The whole file is worked through in a single library call with other Python threads free to
  // run; the status is turned into an exception only after the thread state is back.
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
  // None means that no IV was given and reaches the library as a null pointer; anything else must
  // have exactly the size of an IV.
  if (iv_object != Py_None) {
    if (!iv.Take(iv_object, false)) return nullptr;
    if (iv.size != NV_IV_SIZE)
      return RaiseWith(NV_E_INVALID_ARGUMENT, "the IV must be 8 bytes", nullptr);
  }
  CallState call;
  Stream in, out;
  // Both streams share one CallState, so a failure in reading or in writing is recorded in the
  // same place. If the second stream cannot be made, the first is cleaned up by its destructor.
  if (!MakeStream(in_object, &call, &in) || !MakeStream(out_object, &call, &out)) return nullptr;
  call.Release();
  // text_len is passed on separately from the source, as the caller stated it; it is not measured
  // here.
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
  // The digest is optional. With None the library gets a null pointer; otherwise a wrong length is
  // refused before a stream is touched.
  if (expect_object != Py_None) {
    if (!expect.Take(expect_object, false)) return nullptr;
    if (expect.size != NV_SHA1_DIGEST_SIZE)
      return RaiseWith(NV_E_INVALID_ARGUMENT, "the expected SHA-1 must be 20 bytes", nullptr);
  }
  CallState call;
  Stream in, out;
  if (!MakeStream(in_object, &call, &in) || !MakeStream(out_object, &call, &out)) return nullptr;
  // The variable has a defined value from the start, so the answer is NV_KEY_UNCHECKED if the
  // library succeeds without setting it.
  int key_check = NV_KEY_UNCHECKED;
  call.Release();
  int status = nv.nv_decrypt_stream_checked(
      &in.callbacks, &out.callbacks, key.data, static_cast<size_t>(key.size),
      expect_object == Py_None ? nullptr : reinterpret_cast<const uint8_t*>(expect.data),
      &key_check);
  call.Acquire();
  // Finish decides between success and error. Its object on success only says that all went well,
  // so it is dropped and the key check returned instead; after an error no key check is reported.
  PyObject* done = Finish(&call, status);
  if (!done) return nullptr;
  Py_DECREF(done);
  return PyLong_FromLong(key_check);
}

// set_cpu_path(algorithm, name or None).
PyObject* SetCpuPath(PyObject*, PyObject* args) {
  int algorithm;
  const char* name = nullptr;
  // The z format turns None into a null name. A name given as str points into that object, which
  // the argument tuple keeps alive during the call.
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "iz", &algorithm, &name)) return nullptr;
  int status = nv.nv_set_cpu_path(algorithm, name);
  if (status != NV_OK) return Raise(status);
  Py_RETURN_NONE;
}

// cpu_names_refused() -> str: the names of the environment that the process did not take.
PyObject* CpuNamesRefused(PyObject*, PyObject*) {
  if (!NeedLibrary()) return nullptr;
  size_t needed = 0;
  // The first call passes no buffer and only asks for the size; the second fills a buffer of that
  // size.
  int status = nv.nv_cpu_names_refused(nullptr, 0, &needed);
  if (status != NV_OK) return Raise(status);
  Scratch text;
  if (!text.Allocate(needed)) return nullptr;
  status = nv.nv_cpu_names_refused(text.data, text.size, &needed);
  if (status != NV_OK) return Raise(status);
  // Text builds a separate Python str, so the scratch buffer can go when the function returns.
  return Text(text.data);
}

// The flag of each entry must fit how its function reads its arguments: METH_VARARGS passes a
// tuple for PyArg_ParseTuple, METH_O the single object itself, and METH_NOARGS nothing. The entry
// of null pointers ends the table and has to stay last.
PyMethodDef kCipherMethods[] = {NV_FN("identity", Identity, METH_O),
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
                                {nullptr, nullptr, 0, nullptr}};

}  // namespace norvane::python
