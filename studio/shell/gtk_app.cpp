// The application around the desktop window: a GtkApplication, one instance
// per user session, so that a second launch hands its files to the running
// window through "open"; the window itself is gtk_shell.cpp.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "gtk_window.h"
#include "shell.h"

namespace glowbard::shell {
namespace {

struct Launch {
  ShellWindow* engine;
  const Options* options;
  std::string error;
};

// Builds the window the first time; later activations bring it to the front.
bool activate(GApplication* application, Launch* launch) {
  if (!launch->engine->Built()) {
    if (!launch->engine->Build(GTK_APPLICATION(application), launch->error)) {
      g_application_quit(application);
      return false;
    }
  }
  if (!launch->options->hidden) launch->engine->Present();
  return true;
}

void onActivate(GApplication* application, gpointer data) {
  activate(application, static_cast<Launch*>(data));
}

void onOpen(GApplication* application, GFile** files, gint count, const gchar*, gpointer data) {
  auto* launch = static_cast<Launch*>(data);
  if (!activate(application, launch)) return;
  std::vector<std::string> paths;
  for (gint i = 0; i < count; ++i) {
    gchar* path = g_file_get_path(files[i]);
    if (path != nullptr) paths.emplace_back(path);
    g_free(path);
  }
  if (paths.empty()) return;
  // One project opens at a time: the first (main.cpp); its folder is where the dialogs start.
  launch->engine->NoteOpenedProject(paths.front());
  if (launch->options->onOpen) launch->options->onOpen(paths);
}

// The application's icon from the icon theme (an installed program), else
// from the embedded image.
void setDefaultIcon(const Options& options) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  if (theme != nullptr && gtk_icon_theme_has_icon(theme, options.applicationId.c_str())) {
    gtk_window_set_default_icon_name(options.applicationId.c_str());
    return;
  }
  if (options.iconResource.empty()) return;
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_resource_at_scale(options.iconResource.c_str(), 256, 256, TRUE, nullptr);
  if (icon == nullptr) return;  // no loader for the image's format
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);
}

}  // namespace

bool OpenEmbeddedFolder(const std::string& resourceRoot, std::string& error) {
  GError* err = nullptr;
  gchar** children =
      g_resources_enumerate_children(resourceRoot.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &err);
  if (children == nullptr) {
    error = "cannot open the embedded front-end folder: " +
            std::string(err ? err->message : "unknown error");
    g_clear_error(&err);
    return false;
  }
  g_strfreev(children);
  const std::string index = resourceRoot + "/index.html";
  if (!g_resources_get_info(index.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, nullptr, &err)) {
    error = "the embedded front-end folder has no index.html";
    g_clear_error(&err);
    return false;
  }
  return true;
}

bool Run(const Options& options, std::string& error) {
  if (options.app == nullptr) {
    error = "no bound object";
    return false;
  }
  // The window's class and the Wayland app id are the application id: the
  // desktop finds the window's entry and icon by it.
  g_set_prgname(options.applicationId.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    error = std::string("cannot open display: ") + (display && *display ? display : "(none)");
    return false;
  }
  gdk_set_program_class(options.applicationId.c_str());
  setDefaultIcon(options);
  // WebKitWebDriver sets the inspector server variable when it starts the
  // program; only then may an automation session drive the window.
  const char* inspector = g_getenv("WEBKIT_INSPECTOR_SERVER");
  const bool automation = inspector != nullptr && *inspector != '\0';

  GtkApplication* application =
      gtk_application_new(options.applicationId.c_str(),
                          options.hidden ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_HANDLES_OPEN);
  // A hidden window holds the application while its page works.
  if (options.hidden) g_application_hold(G_APPLICATION(application));
  Launch launch{NewShellWindow(options, automation), &options,
                ""};  // the window lives until the process ends
  g_signal_connect(application, "activate", G_CALLBACK(&onActivate), &launch);
  g_signal_connect(application, "open", G_CALLBACK(&onOpen), &launch);
  std::vector<char*> argv = options.arguments;
  argv.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(application),
                                       static_cast<int>(options.arguments.size()), argv.data());
  launch.engine->Shutdown();
  g_object_unref(application);
  if (!launch.error.empty()) {
    error = launch.error;
    return false;
  }
  return status == 0;
}

void Quit() {
  g_idle_add(
      [](gpointer) -> gboolean {
        GApplication* application = g_application_get_default();
        if (application != nullptr) g_application_quit(application);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace glowbard::shell
