// One owning handle for every resource a C library hands out: the handle calls the library's
// own release function exactly once, when it goes, whichever way the scope ends, and never on
// null. The release function is part of the type, so a handle costs one pointer.
//
//   using SurfaceHandle = CHandle<cairo_surface_t, cairo_surface_destroy>;
//   SurfaceHandle surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
//
// Release may be any callable that takes the pointer (a function whose parameter is void*, such
// as g_object_unref, takes every object type). Headers that must not see the library's own
// header declare an out-of-line release function and name that instead.
#pragma once

#include <memory>

namespace purrwick {

template <class T, auto Release>
struct CRelease {
  void operator()(T* resource) const {
    if (resource) Release(resource);
  }
};

template <class T, auto Release>
using CHandle = std::unique_ptr<T, CRelease<T, Release>>;

}  // namespace purrwick
