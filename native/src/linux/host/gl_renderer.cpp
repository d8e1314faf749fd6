#include "linux/host/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <string_view>

#include "util/c_handle.h"

namespace purrwick::linux_platform {
namespace {

// EGL's calls, found at run time: the program itself draws nothing with GL and does not link it.
struct Egl {
  PFNEGLGETPLATFORMDISPLAYEXTPROC get_display = nullptr;
  PFNEGLINITIALIZEPROC initialize = nullptr;
  PFNEGLBINDAPIPROC bind_api = nullptr;
  PFNEGLCREATECONTEXTPROC create_context = nullptr;
  PFNEGLMAKECURRENTPROC make_current = nullptr;
  PFNEGLTERMINATEPROC terminate = nullptr;
  const GLubyte* (*get_string)(GLenum) = nullptr;
};

// Asked once, at start, on the main thread.
Egl egl;

// An initialised display, given back whole: the context made current on it is unbound, and
// terminating the display destroys every context it still has.
void terminate_display(void* display) {
  egl.make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  egl.terminate(display);
}
using DisplayHandle = CHandle<void, terminate_display>;

bool load(Egl& e) {
  // Left loaded: GL drivers are not made to be unloaded, and WebKit loads them again anyway.
  void* library = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return false;
  auto proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(library, "eglGetProcAddress"));
  if (!proc) return false;
  e.get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(proc("eglGetPlatformDisplayEXT"));
  e.initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(proc("eglInitialize"));
  e.bind_api = reinterpret_cast<PFNEGLBINDAPIPROC>(proc("eglBindAPI"));
  e.create_context = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(proc("eglCreateContext"));
  e.make_current = reinterpret_cast<PFNEGLMAKECURRENTPROC>(proc("eglMakeCurrent"));
  e.terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(proc("eglTerminate"));
  e.get_string = reinterpret_cast<const GLubyte* (*)(GLenum)>(proc("glGetString"));
  return e.get_display && e.initialize && e.bind_api && e.create_context && e.make_current &&
         e.terminate && e.get_string;
}

}  // namespace

bool gl_is_software() {
  if (!egl.get_display && !load(egl)) return true;
  EGLDisplay found = egl.get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (found == EGL_NO_DISPLAY || !egl.initialize(found, &major, &minor)) return true;
  DisplayHandle display(found);
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  if (!egl.bind_api(EGL_OPENGL_ES_API)) return true;
  EGLContext context =
      egl.create_context(display.get(), EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT ||
      !egl.make_current(display.get(), EGL_NO_SURFACE, EGL_NO_SURFACE, context))
    return true;
  const auto* name = reinterpret_cast<const char*>(egl.get_string(GL_RENDERER));
  if (!name) return true;
  const std::string_view renderer(name);
  return renderer.find("llvmpipe") != std::string_view::npos ||
         renderer.find("softpipe") != std::string_view::npos ||
         renderer.find("SwiftShader") != std::string_view::npos ||
         renderer.find("Software Rasterizer") != std::string_view::npos;
}

}  // namespace purrwick::linux_platform
