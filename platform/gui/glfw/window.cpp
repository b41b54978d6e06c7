#include "platform/gui/glfw/window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <chrono>
#include <cstdio>
#include <future>
#ifdef CANTELIOR_SANITIZED
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <string_view>
#include <vector>
#endif

#include "platform/gui/glfw/gl_textures.h"
#include "platform/gui/glfw/x_errors.h"
#include "platform/gui/tiled_textures.h"

namespace platform::gui {

namespace {

#ifdef CANTELIOR_SANITIZED
// Mesa unloads its GL driver at exit, and what only the driver's globals held then looks leaked
// to LeakSanitizer: each loaded *_dri.so stays mapped to the end.
void pin_gl_drivers() {
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.ends_with("_dri.so")) static_cast<std::vector<std::string>*>(out)->emplace_back(name);
        return 0;
      },
      &drivers);
  for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
#endif

constexpr auto kSaveInterval = std::chrono::seconds(30);
// Frames run after a frame with input, without waiting for more: a window opened or a popup closed
// by a click is only laid out and drawn in the frames after it. Events a frame left for the next
// (a second change of a key or button) run frames too, until none is left.
constexpr int kSettleFrames = 2;

// The callbacks in place before ours (chained: each of ours calls the previous one).
struct Previous {
  GLFWkeyfun key = nullptr;
  GLFWcharfun ch = nullptr;
  GLFWmousebuttonfun button = nullptr;
  GLFWcursorposfun pos = nullptr;
  GLFWcursorenterfun enter = nullptr;
  GLFWscrollfun scroll = nullptr;
  GLFWwindowfocusfun focus = nullptr;
  GLFWwindowrefreshfun refresh = nullptr;
  GLFWframebuffersizefun fb = nullptr;
};

struct Shell {
  GLFWwindow* window = nullptr;
  GuiContext* ctx = nullptr;
  Previous prev;
  float scale = 1.0f;
  bool woken = true;  // input or a window event since the last frame
  int windowed_x = 0, windowed_y = 0, windowed_w = 800, windowed_h = 600;
  int last_w = 0, last_h = 0, last_fw = 0, last_fh = 0;  // the window's sizes while it was there
};

Shell* shell_of(GLFWwindow* w) { return static_cast<Shell*>(glfwGetWindowUserPointer(w)); }

Mods mods_of(int m) {
  return Mods{.ctrl = (m & GLFW_MOD_CONTROL) != 0, .shift = (m & GLFW_MOD_SHIFT) != 0, .alt = (m & GLFW_MOD_ALT) != 0,
              .super = (m & GLFW_MOD_SUPER) != 0};
}

void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
  Shell* s = shell_of(w);
  if (s->prev.key) s->prev.key(w, key, scancode, action, mods);
  if (key < 0 || key >= kKeyCount) return;
  s->ctx->input.key(static_cast<Key>(key), action != GLFW_RELEASE, mods_of(mods), action == GLFW_REPEAT);
  s->woken = true;
}

void on_char(GLFWwindow* w, unsigned int c) {
  Shell* s = shell_of(w);
  if (s->prev.ch) s->prev.ch(w, c);
  s->ctx->input.text(char32_t(c));
  s->woken = true;
}

void on_button(GLFWwindow* w, int button, int action, int mods) {
  Shell* s = shell_of(w);
  if (s->prev.button) s->prev.button(w, button, action, mods);
  s->ctx->input.pointer_button(button, action == GLFW_PRESS, mods_of(mods));
  s->woken = true;
}

void on_pos(GLFWwindow* w, double x, double y) {
  Shell* s = shell_of(w);
  if (s->prev.pos) s->prev.pos(w, x, y);
  s->ctx->input.pointer_move(float(x) / s->scale, float(y) / s->scale);
  s->woken = true;
}

void on_enter(GLFWwindow* w, int entered) {
  Shell* s = shell_of(w);
  if (s->prev.enter) s->prev.enter(w, entered);
  if (!entered) {
    InputEvent e;
    e.kind = InputEvent::Kind::PointerGone;
    s->ctx->input.push(e);
  }
  s->woken = true;
}

// The modifiers held now, as the window has seen the keys (ahead of the frames' input list).
Mods held_mods(GLFWwindow* w) {
  auto down = [w](int a, int b) { return glfwGetKey(w, a) == GLFW_PRESS || glfwGetKey(w, b) == GLFW_PRESS; };
  return Mods{.ctrl = down(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL),
              .shift = down(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT),
              .alt = down(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT),
              .super = down(GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER)};
}

void on_scroll(GLFWwindow* w, double dx, double dy) {
  Shell* s = shell_of(w);
  if (s->prev.scroll) s->prev.scroll(w, dx, dy);
  s->ctx->input.scroll(float(dx) * kPointsPerNotch, float(dy) * kPointsPerNotch, held_mods(w));
  s->woken = true;
}

void on_focus(GLFWwindow* w, int focused) {
  Shell* s = shell_of(w);
  if (s->prev.focus) s->prev.focus(w, focused);
  // Not to the backend: ImGui would drop its keys at the next frame, ahead of keys still queued.
  if (!focused) {
    InputEvent e;
    e.kind = InputEvent::Kind::FocusLost;
    s->ctx->input.push(e);
  }
  s->woken = true;
}

void on_refresh(GLFWwindow* w) {
  Shell* s = shell_of(w);
  if (s->prev.refresh) s->prev.refresh(w);
  s->woken = true;
}

void on_fb(GLFWwindow* w, int width, int height) {
  Shell* s = shell_of(w);
  if (s->prev.fb) s->prev.fb(w, width, height);
  s->woken = true;
}

void on_drop(GLFWwindow* w, int count, const char** paths) {
  Shell* s = shell_of(w);
  for (int i = 0; i < count; ++i) s->ctx->dropped_files.emplace_back(paths[i]);
  s->woken = true;
}

void on_error(int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); }

// The atlas as a one-byte texture read back as white with the glyph's coverage for alpha: a
// quarter of the memory of the renderer's own RGBA copy, with nothing converted first.
unsigned upload_font_atlas(ImFontAtlas& atlas) {
  unsigned char* px = nullptr;
  int w = 0, h = 0;
  atlas.GetTexDataAsAlpha8(&px, &w, &h);
  if (!px || w <= 0 || h <= 0) return 0;
  GLuint tex = 0;
  glGenTextures(1, &tex);
  GLint prev = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint swizzle[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, px);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, GLuint(prev));
  atlas.SetTexID(reinterpret_cast<ImTextureID>(intptr_t(tex)));
  return tex;
}

void set_fullscreen(Shell& s, bool on) {
  GLFWmonitor* current = glfwGetWindowMonitor(s.window);
  if (on && !current) {
    GLFWmonitor* m = glfwGetPrimaryMonitor();
    if (!m) return;
    const GLFWvidmode* mode = glfwGetVideoMode(m);
    glfwGetWindowPos(s.window, &s.windowed_x, &s.windowed_y);
    glfwGetWindowSize(s.window, &s.windowed_w, &s.windowed_h);
    glfwSetWindowMonitor(s.window, m, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else if (!on && current) {
    glfwSetWindowMonitor(s.window, nullptr, s.windowed_x, s.windowed_y, s.windowed_w, s.windowed_h, 0);
  }
}

// A window destroyed from outside still runs frames, at its last size and drawn nowhere, so the
// work it waits for can end.
void draw_frame(Shell& s, ShellApp& app) {
  GuiContext& ctx = *s.ctx;
  if (!x_window_gone()) {
    // Sizes read from a window that went meanwhile are none.
    int w = 0, h = 0, fw = 0, fh = 0;
    glfwGetWindowSize(s.window, &w, &h);
    glfwGetFramebufferSize(s.window, &fw, &fh);
    if (!x_window_gone()) s.last_w = w, s.last_h = h, s.last_fw = fw, s.last_fh = fh;
  }
  const bool gone = x_window_gone();
  const int ww = s.last_w, wh = s.last_h, fw = s.last_fw, fh = s.last_fh;
  ImGui_ImplOpenGL3_NewFrame();
  if (!gone) ImGui_ImplGlfw_NewFrame();
  const float pw = float(ww) / s.scale, ph = float(wh) / s.scale;
  ctx.shell_fullscreen = glfwGetWindowMonitor(s.window) != nullptr;
  ctx.begin_frame(pw, ph);
  ImGuiIO& io = ImGui::GetIO();
  if (pw > 0 && ph > 0) io.DisplayFramebufferScale = ImVec2(float(fw) / pw, float(fh) / ph);
  ImGui::NewFrame();
  app.frame(ctx);
  ImGui::Render();
  if (!gone) {
    glViewport(0, 0, fw, fh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(s.window);
  }

  if (ctx.requests.fullscreen) {
    if (!gone) set_fullscreen(s, *ctx.requests.fullscreen);
    ctx.requests.fullscreen.reset();
  }
  if (ctx.requests.close) {
    ctx.requests.close = false;
    glfwSetWindowShouldClose(s.window, GLFW_TRUE);
  }
}

}  // namespace

std::optional<std::string> run_window(const WindowOptions& options, ShellCreator creator) {
  glfwSetErrorCallback(on_error);
  if (!glfwInit()) return std::string("could not start the window system (GLFW)");
  // The font atlas is baked while the window and its GL context are made (both take a few hundred
  // milliseconds under a software renderer), at the primary monitor's scale; a window that comes up
  // at another scale bakes it again.
  struct Baked {
    FontAtlas fonts;
    ImFontAtlas* atlas = nullptr;
    float scale = 1.0f;
  };
  float guess = 1.0f;
  if (GLFWmonitor* m = glfwGetPrimaryMonitor()) {
    float mx = 1, my = 1;
    glfwGetMonitorContentScale(m, &mx, &my);
    if (mx > 0) guess = mx;
  }
  auto baking = std::async(std::launch::async, [guess] {
    Baked b;
    b.scale = guess;
    b.atlas = IM_NEW(ImFontAtlas)();
    b.fonts.build(*b.atlas, guess);
    return b;
  });
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);
  Shell s;
  s.window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (!s.window) {
    IM_DELETE(baking.get().atlas);
    glfwTerminate();
    return std::string("could not open an OpenGL 3.3 window");
  }
  glfwMakeContextCurrent(s.window);
  // Told once the display's connection is gone: the application's work in hand ends as a Quit's.
  ShellApp* live = nullptr;
  install_x_error_handlers(s.window, [&live] {
    if (!live) return;
    live->window_lost();
    live->save();
  });
#ifdef CANTELIOR_SANITIZED
  pin_gl_drivers();
#endif
  glfwSwapInterval(1);
  if (options.icon && options.icon->width && options.icon->height) {
    GLFWimage img{int(options.icon->width), int(options.icon->height), const_cast<unsigned char*>(options.icon->rgba.data())};
    glfwSetWindowIcon(s.window, 1, &img);
  }
  float sx = 1, sy = 1;
  glfwGetWindowContentScale(s.window, &sx, &sy);
  s.scale = sx > 0 ? sx : 1.0f;

  GlTextures textures;
  TiledTextures tiled(textures);  // page images as tiles
  tiled.set_delete_budget(kTileDeleteBudget, [] { return std::chrono::steady_clock::now(); });
  {
    GuiContext ctx(shared::sys::system_clock(), [] { glfwPostEmptyEvent(); });
    s.ctx = &ctx;
    ctx.textures = &tiled;
    ctx.set_clipboard = [w = s.window](const std::string& text) { glfwSetClipboardString(w, text.c_str()); };
    ctx.get_clipboard = [w = s.window] {
      const char* text = glfwGetClipboardString(w);
      return std::string(text ? text : "");
    };
    glfwSetWindowUserPointer(s.window, &s);
    ImGui_ImplGlfw_InitForOpenGL(s.window, false);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    install_key_map();  // after the backend, which installs its own
    install_clipboard(ctx);  // likewise
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    {
      // Known before the first frame: documents named at start-up take their zoom from it.
      int ww = 0, wh = 0;
      glfwGetWindowSize(s.window, &ww, &wh);
      io.DisplaySize = ImVec2(float(ww), float(wh));
    }
    // The renderer's shaders and buffers now, with a texture for its own small default atlas that
    // goes at once: ours is uploaded below in one byte a pixel.
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    // The application is made while the atlas is still being baked: a document named at start-up
    // starts rendering now. It is told when the fonts are in place, before its first frame.
    std::unique_ptr<ShellApp> app = creator(ctx);
    live = app.get();
    Baked baked = baking.get();
    IM_DELETE(io.Fonts);
    io.Fonts = baked.atlas;  // owned by the context from here
    ctx.fonts = std::move(baked.fonts);
    if (baked.scale != s.scale) ctx.fonts.build(*io.Fonts, s.scale);
    io.FontGlobalScale = 1.0f / s.scale;
    const GLuint font_texture = upload_font_atlas(*io.Fonts);
    app->fonts_ready();

    s.prev.key = glfwSetKeyCallback(s.window, on_key);
    s.prev.ch = glfwSetCharCallback(s.window, on_char);
    s.prev.button = glfwSetMouseButtonCallback(s.window, on_button);
    s.prev.pos = glfwSetCursorPosCallback(s.window, on_pos);
    s.prev.enter = glfwSetCursorEnterCallback(s.window, on_enter);
    s.prev.scroll = glfwSetScrollCallback(s.window, on_scroll);
    s.prev.focus = glfwSetWindowFocusCallback(s.window, on_focus);
    s.prev.refresh = glfwSetWindowRefreshCallback(s.window, on_refresh);
    s.prev.fb = glfwSetFramebufferSizeCallback(s.window, on_fb);
    glfwSetDropCallback(s.window, on_drop);

    {
      auto last_save = std::chrono::steady_clock::now();
      int settle = 0;
      for (;;) {
        keep_x_error_handlers();
        // A window destroyed from outside is a close request, made again each pass until it is
        // granted: one put off for a running worker waits for it, as a Quit does.
        const bool gone = x_window_gone();
        if (gone) glfwSetWindowShouldClose(s.window, GLFW_TRUE);
        if (glfwWindowShouldClose(s.window)) {
          if (app->close_requested()) break;
          glfwSetWindowShouldClose(s.window, GLFW_FALSE);
          if (gone) ctx.repaint->request_after(std::chrono::milliseconds(50));
          else s.woken = true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_save >= kSaveInterval) {
          app->save();
          last_save = now;
        }
        const auto deadline = ctx.repaint->deadline();
        const bool due = deadline && *deadline <= now;
        if (s.woken || due || settle > 0 || ctx.input.has_pending()) {
          // Events first: a frame that asks for the next one at once (an open dial) must not
          // starve the input.
          const auto started = std::chrono::steady_clock::now();
          glfwPollEvents();
          s.woken = false;
          const bool input = ctx.input.has_pending();
          draw_frame(s, *app);
          tiled.end_frame();
          if (tiled.deletes_pending()) ctx.repaint->request_after(std::chrono::milliseconds(20));
          if (options.on_frame) options.on_frame(std::chrono::steady_clock::now() - started);
          if (input) settle = kSettleFrames;
          else if (settle > 0) --settle;
          continue;
        }
        auto wake_at = last_save + kSaveInterval;
        if (deadline && *deadline < wake_at) wake_at = *deadline;
        const double wait = std::chrono::duration<double>(wake_at - now).count();
        glfwWaitEventsTimeout(wait > 0 ? wait : 0.0);
        if (!s.woken) {
          // Only an empty event or a time-out: a frame only when a repaint is due.
          const auto d = ctx.repaint->deadline();
          if (d && *d <= std::chrono::steady_clock::now()) s.woken = true;
        }
      }
      app->save();
    }
    live = nullptr;
    ctx.use_textures(&tiled);  // the handles kept for ids go while the store they point at is alive
    app.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    s.ctx = nullptr;
  }
  keep_x_error_handlers();  // the window may be gone already
  glfwDestroyWindow(s.window);
  glfwTerminate();
  return std::nullopt;
}

}  // namespace platform::gui
