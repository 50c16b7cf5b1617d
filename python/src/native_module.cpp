// norvane._native: the Python package's bridge to the C interface of a norvane library and of
// the age writer, both loaded at run time (so that NORVANE_LIBRARY may choose norvane40 or
// norvane30). Built against the stable ABI of Python 3.11, so that one build serves every
// later interpreter.
//
// Buffers come in through the buffer protocol and are read in place. Calls on more than
// kQuickLimit bytes release the interpreter's lock; the long ones run in pieces, or through
// stream callbacks, that check for signals in between. An exception raised by a Python
// callback fails the library's call and is raised again, unchanged, when that call returns.
#include "native.h"

#include <initializer_list>  // after Python.h, which comes first

namespace norvane::python {

int ModuleExec(PyObject* module) {
  for (PyMethodDef* part : {kLibraryMethods, kSupportMethods, kCipherMethods, kSha1Methods,
                            kBlowfishMethods, kAgeMethods}) {
    if (PyModule_AddFunctions(module, part) != 0) return -1;
  }
  PyObject* type = PyType_FromSpec(&handle_spec);
  if (!type) return -1;
  handle_type = reinterpret_cast<PyTypeObject*>(type);
  if (PyModule_AddObjectRef(module, "Handle", type) != 0) return -1;
  PyObject* hash_type = PyType_FromSpec(&sha1_spec);
  if (!hash_type) return -1;
  sha1_type = reinterpret_cast<PyTypeObject*>(hash_type);
  PyObject* attributes[] = {PyUnicode_FromString("sha1"), PyLong_FromLong(NV_SHA1_DIGEST_SIZE),
                            PyLong_FromLong(NV_SHA1_BLOCK_SIZE)};
  const char* names[] = {"name", "digest_size", "block_size"};
  bool good = true;
  for (int i = 0; i < 3; ++i) {
    good = good && attributes[i] && PyObject_SetAttrString(hash_type, names[i], attributes[i]) == 0;
    Py_XDECREF(attributes[i]);
  }
  if (!good || PyModule_AddObjectRef(module, "Sha1", hash_type) != 0) return -1;
  return PyModule_AddIntConstant(module, "QUICK_LIMIT", kQuickLimit);
}

PyModuleDef_Slot module_slots[] = {{Py_mod_exec, reinterpret_cast<void*>(ModuleExec)},
                                   {0, nullptr}};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT,
                          "norvane._native",
                          "The norvane package's bridge to the libraries' C interfaces.",
                          0,
                          nullptr,
                          module_slots,
                          nullptr,
                          nullptr,
                          nullptr};

}  // namespace norvane::python

PyMODINIT_FUNC PyInit__native(void) {
  return PyModuleDef_Init(&norvane::python::module_def);
}
