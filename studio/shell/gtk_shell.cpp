// GTK 3 + WebKitGTK implementation of the desktop shell.
//
// Threads: GTK and WebKit are touched only on the main thread. Each call from
// the page runs on a thread of its own; its result, every event and every
// dialog request go back to the main thread through MainQueue, in order.
#include <gtk/gtk.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "bindings.h"
#include "serving.h"
#include "shell.h"

namespace glowbard::shell {
namespace {

constexpr const char* kBridgeResource = "/glowbard/shell/bridge.js";
constexpr const char* kMessageChannel = "deskhost";
constexpr int kMaxWebProcessRestarts = 3;

std::string jsonString(const std::string& text) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  w.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
  return buf.GetString();
}

// Runs tasks on the GTK main loop in the order they were posted, from any thread.
class MainQueue {
 public:
  void Post(std::function<void()> task) {
    bool schedule;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      schedule = tasks_.empty();
      tasks_.push_back(std::move(task));
    }
    if (schedule) g_idle_add(&MainQueue::drain, this);
  }

  // Runs what is queued now; used once more after the main loop has ended.
  void RunPending() { drain(this); }

 private:
  static gboolean drain(gpointer data) {
    auto* self = static_cast<MainQueue*>(data);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      batch.swap(self->tasks_);
    }
    for (auto& task : batch) task();
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
};

struct DialogSpec {
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title;
  std::string defaultName;
  FileFilter filter;
};

struct PendingDialog {
  std::shared_ptr<std::promise<DialogAnswer>> answer;
  bool answered = false;
  void Answer(DialogAnswer value) {
    if (answered) return;
    answered = true;
    answer->set_value(std::move(value));
  }
};

// The one window with its web view. Created once and never destroyed: calls
// that are still running on worker threads when the window closes may still
// reach it until the process ends.
class Engine : public HostContext {
 public:
  Engine(const Options& options, bool automation) : options_(options), automation_(automation) {}

  bool Build(std::string& error);
  void Shutdown();

  // HostContext
  DialogAnswer SaveFileDialog(const SaveDialogOptions& o) override {
    return runDialog({GTK_FILE_CHOOSER_ACTION_SAVE, o.title, o.defaultFilename, o.filter});
  }
  DialogAnswer OpenFileDialog(const OpenDialogOptions& o) override {
    return runDialog({GTK_FILE_CHOOSER_ACTION_OPEN, o.title, "", o.filter});
  }
  DialogAnswer OpenDirectoryDialog(const std::string& title) override {
    return runDialog({GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "", {}});
  }
  void Emit(const std::string& name, const std::string& argumentJson) override {
    post([this, name, argumentJson] { deliver("event", name, argumentJson); });
  }

 private:
  // ---- main-thread plumbing ----
  void post(std::function<void()> task) {
    if (closed_.load()) return;
    queue_.Post(std::move(task));
  }
  void deliver(const char* kind, const std::string& id, const std::string& payload);
  void resolve(const std::string& id, const std::string& json) { deliver("resolve", id, json); }
  void reject(const std::string& id, const std::string& message) { deliver("reject", id, message); }

  DialogAnswer runDialog(DialogSpec request);
  void showDialog(const DialogSpec& request, std::shared_ptr<std::promise<DialogAnswer>> answer);

  void handleMessage(const std::string& text);
  void handleWindowOp(const std::string& id, const rapidjson::Value& msg);
  void startThread(const std::string& id, std::function<void()> work);
  bool pointerPosition(int& x, int& y);

  std::string bridgeScript(std::string& error) const;

  // ---- GTK / WebKit callbacks ----
  static void onDestroy(GtkWidget*, gpointer self);
  static void onScheme(WebKitURISchemeRequest* request, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult* hit, gpointer self);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  static WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer self);
  static void onDialogResponse(GtkDialog* dialog, gint response, gpointer pending);
  static void onDialogDestroy(GtkWidget*, gpointer pending);

  Options options_;
  const bool automation_;
  std::atomic<bool> closed_{false};
  MainQueue queue_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int webProcessRestarts_ = 0;
};

// ---------------------------------------------------------------------------
// Building the window

std::string Engine::bridgeScript(std::string& error) const {
  GError* err = nullptr;
  GBytes* bytes = g_resources_lookup_data(kBridgeResource, G_RESOURCE_LOOKUP_FLAGS_NONE, &err);
  if (bytes == nullptr) {
    error = std::string("bridge script missing: ") + (err ? err->message : "unknown error");
    g_clear_error(&err);
    return "";
  }
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string script(data, size);
  g_bytes_unref(bytes);

  rapidjson::StringBuffer names;
  rapidjson::Writer<rapidjson::StringBuffer> w(names);
  w.StartArray();
  for (const std::string& name : BoundMethodNames()) w.String(name.c_str());
  w.EndArray();
  script += "(" + std::string(names.GetString()) + ", " + (automation_ ? "true" : "false") + ");";
  return script;
}

bool Engine::Build(std::string& error) {
  const std::string script = bridgeScript(error);
  if (script.empty()) return false;

  // Storage (local storage of the page, caches) under the user's own folders.
  gchar* dataDir = g_build_filename(g_get_user_data_dir(), "glowbard-studio", nullptr);
  gchar* cacheDir = g_build_filename(g_get_user_cache_dir(), "glowbard-studio", nullptr);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dataDir, "base-cache-directory", cacheDir, nullptr);
  g_free(dataDir);
  g_free(cacheDir);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(context, kScheme, &Engine::onScheme, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  if (automation_) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(&Engine::onAutomationStarted), this);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const gchar* const allow[] = {"glowbard://app/*", nullptr};
  WebKitUserScript* userScript =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, userScript);
  webkit_user_script_unref(userScript);
  g_signal_connect(content, "script-message-received::deskhost",
                   G_CALLBACK(&Engine::onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(content, kMessageChannel);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, TRUE);
  webkit_settings_set_enable_media(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  // The audio clock must run as soon as playback starts, without a gesture.
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                       "user-content-manager", content, "settings", settings,
                                       "website-policies", policies, "is-controlled-by-automation",
                                       automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(policies);
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(context);

  const Colour& bg = options_.background;
  const double alpha = bg.a == 0 ? 0.0 : 1.0;
  GdkRGBA rgba{bg.r / 255.0, bg.g / 255.0, bg.b / 255.0, alpha};
  webkit_web_view_set_background_color(view_, &rgba);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&Engine::onDecidePolicy), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&Engine::onContextMenu), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&Engine::onWebProcessTerminated),
                   this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options_.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), options_.width, options_.height);
  gtk_window_set_decorated(GTK_WINDOW(window_), options_.frameless ? FALSE : TRUE);
  GtkCssProvider* css = gtk_css_provider_new();
  gchar* rule = g_strdup_printf("window { background-color: rgba(%d, %d, %d, %.3f); }", bg.r, bg.g,
                                bg.b, alpha);
  gtk_css_provider_load_from_data(css, rule, -1, nullptr);
  g_free(rule);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&Engine::onDestroy), this);

  if (options_.onStartup) options_.onStartup(this);
  webkit_web_view_load_uri(view_, kStartUri);

  if (options_.startMaximised) gtk_window_maximize(GTK_WINDOW(window_));
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return true;
}

void Engine::Shutdown() {
  closed_.store(true);
  window_ = nullptr;
  view_ = nullptr;
  // Answer what is still waiting (a dialog request that never got shown).
  queue_.RunPending();
}

void Engine::onDestroy(GtkWidget*, gpointer self) {
  auto* e = static_cast<Engine*>(self);
  e->closed_.store(true);
  e->window_ = nullptr;
  e->view_ = nullptr;
  gtk_main_quit();
}

// ---------------------------------------------------------------------------
// Serving the embedded folder

void Engine::onScheme(WebKitURISchemeRequest* request, gpointer self) {
  auto* e = static_cast<Engine*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string file;
  GBytes* bytes = nullptr;
  if (uri != nullptr && IsAppUri(uri)) {
    std::string_view rest(uri);
    rest.remove_prefix(std::string_view(kOrigin).size());
    if (ResolveRequestPath(rest, file)) {
      std::string path = e->options_.resourceRoot + "/" + file;
      bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
      if (bytes == nullptr && file.find('.', file.rfind('/') + 1) == std::string::npos) {
        // "manual" names manual.html.
        file += ".html";
        path += ".html";
        bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
      }
    }
  }

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", ContentSecurityPolicy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", "no-cache");

  WebKitURISchemeResponse* response;
  if (bytes != nullptr) {
    gsize size = g_bytes_get_size(bytes);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    // The type goes into the headers as well: they replace what the response
    // would otherwise carry.
    const std::string type = MimeTypeFor(file);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    g_object_unref(stream);
    g_bytes_unref(bytes);
  } else {
    static const char kBody[] = "Not found";
    GInputStream* stream = g_memory_input_stream_new_from_data(kBody, sizeof kBody - 1, nullptr);
    response = webkit_uri_scheme_response_new(stream, sizeof kBody - 1);
    webkit_uri_scheme_response_set_content_type(response, "text/plain");
    soup_message_headers_replace(headers, "Content-Type", "text/plain");
    webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    g_object_unref(stream);
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// ---------------------------------------------------------------------------
// Navigation, context menu, web process

gboolean Engine::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Nothing but the application's own pages is ever shown inside the window.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || uri == nullptr || !IsAppUri(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

gboolean Engine::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                               WebKitHitTestResult* hit, gpointer) {
  // Only the editing actions on text fields and selections; no reload, back
  // or link items that would lead away from the application.
  if (!webkit_hit_test_result_context_is_editable(hit) &&
      !webkit_hit_test_result_context_is_selection(hit)) {
    return TRUE;
  }
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        break;
      default:
        webkit_context_menu_remove(menu, item);
    }
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

void Engine::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self) {
  auto* e = static_cast<Engine*>(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  g_printerr("Error: the page's web process ended unexpectedly\n");
  if (e->webProcessRestarts_++ < kMaxWebProcessRestarts) webkit_web_view_load_uri(view, kStartUri);
}

void Engine::onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                 gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "glowbard-studio");
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(&Engine::onAutomationCreateView), self);
}

WebKitWebView* Engine::onAutomationCreateView(WebKitAutomationSession*, gpointer self) {
  // The automation session drives the one window the program has.
  return static_cast<Engine*>(self)->view_;
}

// ---------------------------------------------------------------------------
// Messages from the page

void Engine::deliver(const char* kind, const std::string& id, const std::string& payload) {
  if (closed_.load() || view_ == nullptr) return;
  // GVariant strings must be UTF-8; a stray byte in a platform text becomes U+FFFD.
  auto utf8 = [](const std::string& s) {
    gchar* valid = g_utf8_make_valid(s.data(), static_cast<gssize>(s.size()));
    std::string out(valid);
    g_free(valid);
    return out;
  };
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "kind", g_variant_new_string(kind));
  g_variant_builder_add(&args, "{sv}", "id", g_variant_new_string(utf8(id).c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(utf8(payload).c_str()));
  webkit_web_view_call_async_javascript_function(
      view_, "if (window.__deskhostReceive) window.__deskhostReceive(kind, id, payload);", -1,
      g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

void Engine::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                             gpointer self) {
  auto* e = static_cast<Engine*>(self);
  if (e->view_ == nullptr) return;
  const char* uri = webkit_web_view_get_uri(e->view_);
  if (uri == nullptr || !IsAppUri(uri)) return;  // the bridge serves only our own pages
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  gchar* text = jsc_value_to_string(value);
  e->handleMessage(text);
  g_free(text);
}

void Engine::startThread(const std::string& id, std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::exception& ex) {
    reject(id, std::string("cannot start the call: ") + ex.what());
  }
}

void Engine::handleMessage(const std::string& text) {
  rapidjson::Document msg;
  msg.Parse(text.c_str(), text.size());
  if (msg.HasParseError() || !msg.IsObject() || !msg.HasMember("id") || !msg["id"].IsString() ||
      !msg.HasMember("kind") || !msg["kind"].IsString()) {
    return;  // not from the bridge script
  }
  const std::string id = msg["id"].GetString();
  const std::string kind = msg["kind"].GetString();

  if (kind == "call") {
    if (!msg.HasMember("method") || !msg["method"].IsString() || !msg.HasMember("args")) {
      reject(id, "malformed call");
      return;
    }
    std::string method = msg["method"].GetString();
    rapidjson::StringBuffer args;
    rapidjson::Writer<rapidjson::StringBuffer> w(args);
    msg["args"].Accept(w);
    std::string argsJson = args.GetString();
    const App* app = options_.app;
    startThread(id, [this, app, id, method, argsJson] {
      CallResult r = CallBoundMethod(*app, method, argsJson);
      post([this, id, r] {
        if (r.ok) {
          resolve(id, r.json);
        } else {
          reject(id, r.error);
        }
      });
    });
    return;
  }
  if (kind == "window") {
    handleWindowOp(id, msg);
    return;
  }
  if (kind == "emit" && automation_) {
    if (!msg.HasMember("name") || !msg["name"].IsString() || !msg.HasMember("argument") ||
        !msg["argument"].IsString()) {
      reject(id, "malformed emit");
      return;
    }
    std::string name = msg["name"].GetString();
    std::string argument = msg["argument"].GetString();
    rapidjson::Document check;
    if (check.Parse(argument.c_str()).HasParseError()) {
      reject(id, "the event argument is not JSON");
      return;
    }
    // From a worker thread, as the back end's own events are sent.
    startThread(id, [this, id, name, argument] {
      Emit(name, argument);
      post([this, id] { resolve(id, "null"); });
    });
    return;
  }
  reject(id, "unknown request " + jsonString(kind));
}

bool Engine::pointerPosition(int& x, int& y) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return false;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return true;
}

void Engine::handleWindowOp(const std::string& id, const rapidjson::Value& msg) {
  if (window_ == nullptr) return;
  GtkWindow* win = GTK_WINDOW(window_);
  const std::string op = msg.HasMember("op") && msg["op"].IsString() ? msg["op"].GetString() : "";
  if (op == "minimise") {
    gtk_window_iconify(win);
  } else if (op == "toggleMaximise") {
    if (gtk_window_is_maximized(win)) {
      gtk_window_unmaximize(win);
    } else {
      gtk_window_maximize(win);
    }
  } else if (op == "maximise") {
    gtk_window_maximize(win);
  } else if (op == "isMaximised") {
    resolve(id, gtk_window_is_maximized(win) ? "true" : "false");
    return;
  } else if (op == "quit") {
    resolve(id, "null");
    post([this] {
      if (window_ != nullptr) gtk_widget_destroy(window_);
    });
    return;
  } else if (op == "startResize") {
    static const GdkWindowEdge kEdges[] = {GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST,
                                           GDK_WINDOW_EDGE_EAST,  GDK_WINDOW_EDGE_SOUTH_EAST,
                                           GDK_WINDOW_EDGE_SOUTH, GDK_WINDOW_EDGE_SOUTH_WEST,
                                           GDK_WINDOW_EDGE_WEST,  GDK_WINDOW_EDGE_NORTH_WEST};
    const bool valid = msg.HasMember("edge") && msg["edge"].IsInt() && msg["edge"].GetInt() >= 1 &&
                       msg["edge"].GetInt() <= 8;
    if (!valid) {
      reject(id, "startResize: edge must be a whole number from 1 to 8");
      return;
    }
    int x = 0, y = 0;
    if (pointerPosition(x, y)) {
      gtk_window_begin_resize_drag(win, kEdges[msg["edge"].GetInt() - 1], 1, x, y,
                                   GDK_CURRENT_TIME);
    }
  } else if (op == "startMove") {
    int x = 0, y = 0;
    if (pointerPosition(x, y)) gtk_window_begin_move_drag(win, 1, x, y, GDK_CURRENT_TIME);
  } else {
    reject(id, "unknown window operation " + jsonString(op));
    return;
  }
  resolve(id, "null");
}

// ---------------------------------------------------------------------------
// Dialogs

DialogAnswer Engine::runDialog(DialogSpec request) {
  auto answer = std::make_shared<std::promise<DialogAnswer>>();
  std::future<DialogAnswer> result = answer->get_future();
  if (g_main_context_is_owner(g_main_context_default())) {
    // Dialogs wait for the user; they are opened for calls on worker threads.
    return {"", "a dialog cannot be opened from the main thread"};
  }
  if (closed_.load()) return {"", "the window is closed"};
  queue_.Post([this, request, answer] { showDialog(request, answer); });
  return result.get();
}

void Engine::showDialog(const DialogSpec& request,
                        std::shared_ptr<std::promise<DialogAnswer>> answer) {
  auto* pending = new PendingDialog{std::move(answer)};
  if (closed_.load() || window_ == nullptr) {
    pending->Answer({"", "the window is closed"});
    delete pending;
    return;
  }
  const char* accept = request.action == GTK_FILE_CHOOSER_ACTION_SAVE            ? "_Save"
                       : request.action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select"
                                                                                 : "_Open";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request.title.c_str(), GTK_WINDOW(window_),
                                                  request.action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  accept, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (request.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.defaultName.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.defaultName.c_str());
    }
  }
  if (!request.filter.pattern.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter.displayName.c_str());
    gtk_file_filter_add_pattern(filter, request.filter.pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(&Engine::onDialogResponse), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(&Engine::onDialogDestroy), pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

void Engine::onDialogResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (name != nullptr) {
      pending->Answer({name, ""});
      g_free(name);
    } else {
      pending->Answer({"", "the chosen item is not a local file"});
    }
  } else {
    pending->Answer({"", ""});  // cancelled or closed
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));  // runs onDialogDestroy, which frees `pending`
}

void Engine::onDialogDestroy(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  pending->Answer({"", "the dialog was closed"});
  delete pending;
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
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    error = std::string("cannot open display: ") + (display && *display ? display : "(none)");
    return false;
  }
  // WebKitWebDriver sets the inspector server variable when it starts the
  // program; only then may an automation session drive the window.
  const char* inspector = g_getenv("WEBKIT_INSPECTOR_SERVER");
  const bool automation = inspector != nullptr && *inspector != '\0';

  auto* engine = new Engine(options, automation);  // lives until the process ends
  if (!engine->Build(error)) return false;
  gtk_main();
  engine->Shutdown();
  return true;
}

}  // namespace glowbard::shell
