// The module's libraries: norvane40 or norvane30 and the age writer, opened at run time and
// their functions resolved.
#include "native.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace norvane::python {

Library nv;
AgeLibrary age;
bool nv_loaded = false;
bool age_loaded = false;
PyObject* error_factory = nullptr;  // (code, message, filename) -> the exception to raise
PyObject* loader = nullptr;         // () -> None: loads the library (the package's search)

void* OpenLibrary(const char* path, PyObject** problem) {
#ifdef _WIN32
  void* handle = reinterpret_cast<void*>(LoadLibraryA(path));
  if (!handle) *problem = PyUnicode_FromFormat("error %lu", GetLastError());
#else
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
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

template <typename Function>
bool Resolve(void* handle, const char* name, Function* out) {
#ifdef _WIN32
  FARPROC symbol = GetProcAddress(reinterpret_cast<HMODULE>(handle), name);
#else
  void* symbol = dlsym(handle, name);
#endif
  if (!symbol) return false;
  static_assert(sizeof(symbol) == sizeof(*out));
  std::memcpy(out, &symbol, sizeof(*out));
  return true;
}

// load(path) and load_age(path): opens the library and resolves every function; OSError with
// the loader's message when it does not open, LookupError(name) for a missing function.
template <typename Table>
PyObject* LoadInto(PyObject* arg, Table* table, bool* loaded,
                   void (*fill)(void*, Table*, const char**)) {
  if (*loaded) Py_RETURN_NONE;
  PyObject* encoded = nullptr;
  if (!PyUnicode_FSConverter(arg, &encoded)) return nullptr;
  PyObject* problem = nullptr;
  void* handle = OpenLibrary(PyBytes_AsString(encoded), &problem);
  Py_DECREF(encoded);
  if (!handle) {
    PyErr_SetObject(PyExc_OSError, problem);
    Py_XDECREF(problem);
    return nullptr;
  }
  Table found;
  const char* missing = nullptr;
  fill(handle, &found, &missing);
  if (missing) {
    CloseLibrary(handle);
    PyErr_SetString(PyExc_LookupError, missing);
    return nullptr;
  }
  *table = found;
  *loaded = true;  // never closed: the package's objects live as long as the interpreter
  Py_RETURN_NONE;
}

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
  if (nv_loaded) return true;
  if (!loader) {
    PyErr_SetString(PyExc_RuntimeError, "the norvane library is not loaded");
    return false;
  }
  PyObject* done = PyObject_CallNoArgs(loader);
  Py_XDECREF(done);
  return done != nullptr;
}

PyMethodDef kLibraryMethods[] = {NV_FN("load", Load, METH_O),
                                 NV_FN("load_age", LoadAge, METH_O),
                                 {nullptr, nullptr, 0, nullptr}};

}  // namespace norvane::python
