// The module's age writer.
#include "native.h"

namespace norvane::python {

// ---- the age writer -------------------------------------------------------------------------

int AgeWriteOut(void* context, const uint8_t* data, size_t len) {
  // The context is the Handle that AgeWriterCall gave to nv_age_writer_start, so both the sink and
  // the call in progress are found through it.
  Handle* self = static_cast<Handle*>(context);
  CallState* call = self->call;
  // Output is taken only while AgeWriterCall has a CallState on its stack. Once that call has
  // failed, later pieces are refused without reaching the sink.
  if (!call || call->Failed()) return -1;
  call->Acquire();
  int result = 0;
  PyObject* piece = BytesOf(reinterpret_cast<const char*>(data), len);  // cipher text
  // A piece that could not be made and a write that raised both leave written null, so one branch
  // handles them: the Python error stays with the call and the library gets -1.
  PyObject* written = piece ? PyObject_CallMethod(self->sink, "write", "O", piece) : nullptr;
  Py_XDECREF(piece);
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
  // Without a handle nothing else owns the writer, so it is destroyed here.
  if (!handle) {
    age.nv_age_writer_destroy(writer);
    return nullptr;
  }
  // The handle takes its own reference to the sink, because write is called on it during later
  // calls, after this one has returned.
  reinterpret_cast<Handle*>(handle)->sink = Py_NewRef(sink);
  return handle;
}

// age_writer(handle, what, argument...): 0 add a recipient (text), 1 set the passphrase
// (secret, work factor), 2 set the armor (flag), 3 start, 4 write (data), 5 finish.
PyObject* AgeWriterCall(PyObject*, PyObject* args) {
  PyObject *h, *argument = Py_None;
  int what, number = 0;
  // The last two arguments are optional: age_writer(h, 5) leaves argument at None and number at 0.
  if (!PyArg_ParseTuple(args, "Oi|Oi", &h, &what, &argument, &number)) return nullptr;
  nv_age_writer* writer = Live<nv_age_writer>(h, kAgeWriter);
  if (!writer) return nullptr;
  Handle* self = reinterpret_cast<Handle*>(h);
  Input data;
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
      // A sink whose write method starts, writes to or finishes the same writer is stopped here.
      // Otherwise the inner call would replace the outer CallState and then clear it.
      if (self->call) {
        PyErr_SetString(PyExc_RuntimeError, "the age writer is in a call");
        return nullptr;
      }
      CallState call;
      // The handle points at a local object, so the pointer is set before the library can call
      // AgeWriteOut and cleared before this block is left.
      self->call = &call;
      call.Release();
      if (what == 3) {
        status = age.nv_age_writer_start(writer, AgeWriteOut, self);
      } else if (what == 4) {
        status = age.nv_age_writer_write(writer, bytes, size);
      } else {
        status = age.nv_age_writer_finish(writer);
      }
      call.Acquire();
      self->call = nullptr;
      // An exception kept by AgeWriteOut is raised ahead of the status, so the caller sees the
      // sink's own error.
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

PyMethodDef kAgeMethods[] = {NV_FN("age_api_version", AgeApiVersion, METH_NOARGS),
                             NV_FN("age_recipient_check", AgeRecipientCheck, METH_O),
                             NV_FN("age_writer_create", AgeWriterCreate, METH_O),
                             NV_FN("age_writer", AgeWriterCall, METH_VARARGS),
                             {nullptr, nullptr, 0, nullptr}};

}  // namespace norvane::python
