// The module's Blowfish calls.
#include "native.h"

namespace norvane::python {

// ---- Blowfish -------------------------------------------------------------------------------

// blowfish_create(key, iv or None) and blowfish_create(passphrase, None, True): a keyed cipher.
PyObject* BlowfishCreate(PyObject*, PyObject* args) {
  PyObject *key_object, *iv_object = Py_None;
  int passphrase = 0;
  if (!NeedLibrary() || !PyArg_ParseTuple(args, "O|Op", &key_object, &iv_object, &passphrase))
    return nullptr;
  Input key, iv;
  // The key is taken with the same flag whether it is raw bytes or a passphrase; only the init
  // function chosen further down differs.
  if (!key.Take(key_object, true)) return nullptr;
  if (iv_object != Py_None) {
    if (!iv.Take(iv_object, false)) return nullptr;
    if (iv.size != NV_BLOCK_SIZE)
      return RaiseWith(NV_E_INVALID_ARGUMENT, "the IV must be 8 bytes", nullptr);
  }
  // The raw key's length is passed in bits as an int32_t. 268435455 bytes give 2147483640 bits and
  // fit; one byte more gives 2147483648 and does not. A passphrase goes by its size in bytes, so
  // the limit does not apply to it.
  if (!passphrase && key.size > INT32_MAX / 8) {
    PyErr_SetString(PyExc_OverflowError, "the key's size in bits does not fit the C interface");
    return nullptr;
  }
  nv_blowfish* cipher = nullptr;
  int status = nv.nv_blowfish_create(&cipher);
  if (status != NV_OK) return Raise(status);
  PyObject* handle = NewHandle(kBlowfish, cipher);
  if (!handle) {
    nv.nv_blowfish_destroy(cipher);
    return nullptr;
  }
  // The passphrase form has no IV parameter, so an IV given along with a passphrase is checked for
  // size but not passed on.
  status = passphrase
               ? nv.nv_blowfish_init_str(cipher, key.data, static_cast<size_t>(key.size))
               : nv.nv_blowfish_init(
                     cipher, key.data, static_cast<int32_t>(key.size * 8),
                     iv_object == Py_None ? nullptr : reinterpret_cast<const uint8_t*>(iv.data));
  if (status != NV_OK) {
    // The cipher now belongs to the handle, so dropping the handle is the whole cleanup; a direct
    // destroy as well would free it twice.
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
  // A true flag burns the cipher and a false one resets it.
  int status = burn ? nv.nv_blowfish_burn(cipher) : nv.nv_blowfish_reset(cipher);
  if (status != NV_OK) return Raise(status);
  Py_RETURN_NONE;
}

// The operations of blowfish_run: 0 ECB, 1 CBC, 2 CFB8, each enciphering (+) or deciphering.
using BlowfishFunction = int(NV_CALL*)(nv_blowfish*, const void*, void*, size_t);

// The size of the number picks the mode and its sign the direction: 1 is ECB, 2 CBC and 3 CFB8,
// positive to encipher and negative to decipher. Zero has no direction and gives nullptr. The
// blocks flag tells BlowfishRun that the function counts blocks, not bytes.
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
  // METH_FASTCALL delivers a plain array with no format string to check it, so the count must be
  // tested before args is indexed.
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
    // The same object as data and out means work in place: its one writable view serves as source
    // and target, and the two sizes agree by themselves.
    if (out_object == args[2]) {
      source = target.data;
    } else {
      if (!data.Take(args[2], false)) return nullptr;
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
  // The test comes before the new bytes object is made. 20 bytes leave a remainder of 4 and are
  // refused; 24 bytes pass as 3 blocks.
  if (blocks && size % NV_BLOCK_SIZE)
    return RaiseWith(NV_E_INVALID_ARGUMENT, "ECB takes whole 8-byte blocks", nullptr);
  nv_blowfish* cipher = Live<nv_blowfish>(args[0], kBlowfish);
  if (!cipher) return nullptr;
  PyObject* result = nullptr;
  // With an out object, into is already its memory; for None it is replaced by the memory of the
  // new bytes object.
  char* into = target.data;
  if (out_object == Py_None) {
    result = NewBytes(size, &into);
    if (!result) return nullptr;
  }
  PyObject* done = RunPieces(static_cast<size_t>(size), [&](size_t at, size_t piece) {
    // Offsets stay in bytes for every mode, and only the length changes its unit: a piece of 4096
    // bytes is passed as 512 for ECB and as 4096 for CBC and CFB8.
    return function(cipher, source + at, into + at, blocks ? piece / NV_BLOCK_SIZE : piece);
  });
  if (!done) {
    // A chain stopped half-way (a signal between pieces) would go on from the wrong place:
    // the cipher is burnt, so that every later call fails instead.
    if (!blocks) nv.nv_blowfish_burn(cipher);
    // Only a result made here is wiped and dropped. A caller's out object is left as it is, with
    // the pieces already done written into it.
    if (result) {
      Wipe(into, static_cast<size_t>(size));
      Py_DECREF(result);
    }
    return nullptr;
  }
  Py_DECREF(done);
  if (result) return result;
  Py_RETURN_NONE;
}

PyMethodDef kBlowfishMethods[] = {NV_FN("blowfish_create", BlowfishCreate, METH_VARARGS),
                                  NV_FN("blowfish_control", BlowfishControl, METH_VARARGS),
                                  NV_FN("blowfish_run", BlowfishRun, METH_FASTCALL),
                                  {nullptr, nullptr, 0, nullptr}};

}  // namespace norvane::python
