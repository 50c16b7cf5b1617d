#include "norvane/host/object.h"

namespace norvane {

// Out of line so that the class has one home for its vtable and type information.
TObject::~TObject() = default;

}  // namespace norvane
