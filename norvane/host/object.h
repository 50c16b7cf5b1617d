// TObject: the root of the class tree. Its virtual destructor is the tree's Destroy.
#pragma once

#include "norvane/export.h"

namespace norvane {

class NORVANE_API TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject();
};

}  // namespace norvane
