// Owning handles for GLib's values (util/c_handle.h): each gives its reference back exactly
// once, when the handle goes, whichever way the scope ends. The release functions are defined
// out of line, so holding one needs no toolkit header and class members can use them in
// headers.
//
//   GObjectPtr<GtkCssProvider> css(gtk_css_provider_new());
//   gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(css.get()), priority);
#pragma once

#include "util/c_handle.h"

typedef struct _GBytes GBytes;
typedef struct _GError GError;
typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;
typedef struct _GVariant GVariant;

namespace purrwick::linux_platform {

void release_gobject(void* object);  // g_object_unref
void release_gbytes(GBytes* bytes);
void release_gerror(GError* error);
void release_gmain_context(GMainContext* context);
// A source attached to a context: taken off it (g_source_destroy), then unreferenced.
void release_attached_gsource(GSource* source);
void release_gvariant(GVariant* variant);
void release_gmemory(void* memory);  // g_free

template <class T>
using GObjectPtr = CHandle<T, release_gobject>;
using GBytesPtr = CHandle<GBytes, release_gbytes>;
using GErrorPtr = CHandle<GError, release_gerror>;
using GMainContextPtr = CHandle<GMainContext, release_gmain_context>;
using GAttachedSourcePtr = CHandle<GSource, release_attached_gsource>;
using GVariantPtr = CHandle<GVariant, release_gvariant>;
// Text GLib hands over for the caller to free.
using GCharsPtr = CHandle<char, release_gmemory>;

}  // namespace purrwick::linux_platform
