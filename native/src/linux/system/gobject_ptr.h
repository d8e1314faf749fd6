// Owning pointers for GLib's reference-counted values: each gives its reference back exactly
// once, when the pointer goes, whichever way the scope ends. No toolkit header is needed to
// hold one, so class members can use them in headers.
//
//   GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
//   gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(css.get()), priority);
#pragma once

#include <memory>

typedef struct _GBytes GBytes;
typedef struct _GVariant GVariant;

namespace purrwick::linux_platform {

struct GObjectUnref {
  void operator()(void* object) const;  // g_object_unref
};
struct GBytesUnref {
  void operator()(GBytes* bytes) const;
};
struct GVariantUnref {
  void operator()(GVariant* variant) const;
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

}  // namespace purrwick::linux_platform
