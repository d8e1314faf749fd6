#include "linux/system/gobject_ptr.h"

#include <glib-object.h>

namespace purrwick::linux_platform {

void GObjectUnref::operator()(void* object) const {
  if (object) g_object_unref(object);
}
void GBytesUnref::operator()(GBytes* bytes) const {
  if (bytes) g_bytes_unref(bytes);
}
void GVariantUnref::operator()(GVariant* variant) const {
  if (variant) g_variant_unref(variant);
}

}  // namespace purrwick::linux_platform
