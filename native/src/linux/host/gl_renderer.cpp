#include "linux/host/gl_renderer.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <string_view>

namespace purrwick::linux_platform {

bool gl_is_software() {
  // Loaded by hand: the program itself draws nothing with GL.
  void* egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!egl) return true;
  auto proc = reinterpret_cast<PFNEGLGETPROCADDRESSPROC>(dlsym(egl, "eglGetProcAddress"));
  if (!proc) return true;
  auto get_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(proc("eglGetPlatformDisplayEXT"));
  auto initialize = reinterpret_cast<PFNEGLINITIALIZEPROC>(proc("eglInitialize"));
  auto bind_api = reinterpret_cast<PFNEGLBINDAPIPROC>(proc("eglBindAPI"));
  auto create_context = reinterpret_cast<PFNEGLCREATECONTEXTPROC>(proc("eglCreateContext"));
  auto make_current = reinterpret_cast<PFNEGLMAKECURRENTPROC>(proc("eglMakeCurrent"));
  auto destroy_context = reinterpret_cast<PFNEGLDESTROYCONTEXTPROC>(proc("eglDestroyContext"));
  auto terminate = reinterpret_cast<PFNEGLTERMINATEPROC>(proc("eglTerminate"));
  auto get_string = reinterpret_cast<const GLubyte* (*)(GLenum)>(proc("glGetString"));
  if (!get_display || !initialize || !bind_api || !create_context || !make_current ||
      !destroy_context || !terminate || !get_string)
    return true;

  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (display == EGL_NO_DISPLAY || !initialize(display, &major, &minor)) return true;
  bool software = true;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  if (bind_api(EGL_OPENGL_ES_API)) {
    EGLContext context = create_context(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
      if (make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        if (const auto* name = reinterpret_cast<const char*>(get_string(GL_RENDERER))) {
          const std::string_view renderer(name);
          software = renderer.find("llvmpipe") != std::string_view::npos ||
                     renderer.find("softpipe") != std::string_view::npos ||
                     renderer.find("SwiftShader") != std::string_view::npos ||
                     renderer.find("Software Rasterizer") != std::string_view::npos;
        }
        make_current(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      destroy_context(display, context);
    }
  }
  terminate(display);
  return software;
}

}  // namespace purrwick::linux_platform
