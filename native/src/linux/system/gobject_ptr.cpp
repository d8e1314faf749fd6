/*
 * Gives up one reference for counted GLib values, and frees errors and plain memory outright.
 */
#include "linux/system/gobject_ptr.h"

#include <glib-object.h>

namespace purrwick::linux_platform {

void release_gobject(void* object) { g_object_unref(object); }
void release_gbytes(GBytes* bytes) { g_bytes_unref(bytes); }
void release_gerror(GError* error) { g_error_free(error); }
void release_gmain_context(GMainContext* context) { g_main_context_unref(context); }
void release_attached_gsource(GSource* source) {
  // Unreferencing alone would leave the context's own reference in place, and the source could
  // still fire.
  g_source_destroy(source);
  g_source_unref(source);
}
void release_gvariant(GVariant* variant) { g_variant_unref(variant); }
void release_gmemory(void* memory) { g_free(memory); }

}  // namespace purrwick::linux_platform
