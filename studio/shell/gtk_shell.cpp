// GTK 3 + WebKitGTK implementation of the desktop shell.
//
// Threads: GTK and WebKit are touched only on the main thread. Each call from
// the page runs on a thread of its own; its result, every event and every
// dialog request go back to the main thread through MainQueue, in order. The
// protocol itself (what a page message asks for, what goes back) is the
// GTK-free Bridge (bridge_protocol.h); this file gives it its ports.
//
// The application around the window (one instance per session, launches
// handing over files) is gtk_app.cpp.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "audio_requests.h"
#include "audio_store.h"
#include "bindings.h"
#include "bridge_protocol.h"
#include "compositing.h"
#include "file_dialogs.h"
#include "frame_watchdog.h"
#include "gtk_window.h"
#include "main_queue.h"
#include "serving.h"
#include "shell.h"

namespace glowbard::shell {
namespace {

constexpr const char* kBridgeResource = "/glowbard/shell/bridge.js";
constexpr const char* kMessageChannel = "deskhost";
constexpr int kMaxWebProcessRestarts = 3;
// The first frames after loading come even where the compositor then stalls.
constexpr const char* kCountFrames =
    "return await new Promise((resolve) => { let n = 0; "
    "const tick = () => (++n === 10 ? resolve(true) : requestAnimationFrame(tick)); "
    "requestAnimationFrame(tick); });";

// The one window with its web view. Created once and never destroyed: calls
// that are still running on worker threads when the window closes may still
// reach it until the process ends.
class Engine : public ShellWindow, public HostContext, private BridgePort, private WindowControl {
 public:
  Engine(const Options& options, bool automation)
      : options_(options),
        automation_(automation),
        bridge_(*options.app, automation, *this),
        dialogs_(queue_, closed_, [this] { return window_ ? GTK_WINDOW(window_) : nullptr; }) {}

  // ShellWindow
  bool Build(GtkApplication* application, std::string& error) override;
  bool Built() const override { return built_; }
  void Present() override {
    if (window_ != nullptr) gtk_window_present(GTK_WINDOW(window_));
  }
  void Shutdown() override;
  void NoteOpenedProject(const std::string& path) override { dialogs_.NoteProject(path); }

  // HostContext
  DialogAnswer SaveFileDialog(const SaveDialogOptions& o) override {
    return dialogs_.Run({GTK_FILE_CHOOSER_ACTION_SAVE, o.title, o.defaultFilename, o.filter});
  }
  DialogAnswer OpenFileDialog(const OpenDialogOptions& o) override {
    return dialogs_.Run({GTK_FILE_CHOOSER_ACTION_OPEN, o.title, "", o.filter});
  }
  DialogAnswer OpenDirectoryDialog(const std::string& title) override {
    return dialogs_.Run({GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title, "", {}});
  }
  void Emit(const std::string& name, const std::string& argumentJson) override {
    bridge_.Emit(name, argumentJson);
  }

 private:
  // BridgePort
  void Post(std::function<void()> task) override {
    if (closed_.load()) return;
    queue_.Post(std::move(task));
  }
  void StartThread(std::function<void()> work) override { std::thread(std::move(work)).detach(); }
  void Deliver(const Delivery& delivery) override;
  WindowControl* Window() override { return window_ != nullptr ? this : nullptr; }

  // WindowControl
  void Minimise() override { gtk_window_iconify(GTK_WINDOW(window_)); }
  void ToggleMaximise() override {
    if (IsMaximised()) {
      gtk_window_unmaximize(GTK_WINDOW(window_));
    } else {
      gtk_window_maximize(GTK_WINDOW(window_));
    }
  }
  void Maximise() override { gtk_window_maximize(GTK_WINDOW(window_)); }
  bool IsMaximised() override { return gtk_window_is_maximized(GTK_WINDOW(window_)); }
  void Close() override { gtk_widget_destroy(window_); }
  void StartResize(int edge) override;
  void StartMove() override;
  void GuardClose(bool on) override { closeGuarded_ = on; }
  bool pointerPosition(int& x, int& y);

  std::string bridgeScript(std::string& error) const;

  // ---- GTK / WebKit callbacks ----
  static void onDestroy(GtkWidget*, gpointer self);
  static gboolean onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void onScheme(WebKitURISchemeRequest* request, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result,
                              gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                WebKitHitTestResult* hit, gpointer self);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                     gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                   gpointer self);
  static void onFrameAnswer(GObject*, GAsyncResult* result, gpointer self);
  static gboolean onFrameLook(gpointer self);
  bool windowShown() const;
  void stopFrameLooks();
  static void onAutomationStarted(WebKitWebContext*, WebKitAutomationSession* session,
                                  gpointer self);
  static WebKitWebView* onAutomationCreateView(WebKitAutomationSession*, gpointer self);

  Options options_;
  const bool automation_;
  std::atomic<bool> closed_{false};
  bool closeGuarded_ = false;  // main thread only
  MainQueue queue_;
  Bridge bridge_;
  FileDialogs dialogs_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool built_ = false;
  int webProcessRestarts_ = 0;
  FrameWatchdog frameWatch_{false};  // set up with the compositing choice in Build
  guint frameTimer_ = 0;
};

// ---------------------------------------------------------------------------
// Building the window

// GL compositing only where a GPU can present its frames (see compositing.h).
bool applyCompositing(WebKitSettings* settings) {
  const CompositingChoice choice = ChooseCompositing(ReadDisplayFacts());
  if (!choice.warning.empty()) g_printerr("Warning: %s\n", choice.warning.c_str());
  if (g_getenv(kCompositingSetting) != nullptr) {
    g_printerr("Drawing: %s (%s)\n",
               choice.mode == Compositing::kHardware ? "hardware" : "software",
               choice.reason.c_str());
  }
  webkit_settings_set_hardware_acceleration_policy(
      settings, choice.mode == Compositing::kHardware ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                      : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return WatchForStalledFrames(choice);
}

// The program's version and the web engine it runs on, for the about dialog
// (and for bug reports: page faults often depend on the engine's version).
std::string shellVersion() {
  return std::string(GLOWBARD_VERSION) + " (WebKitGTK " +
         std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." +
         std::to_string(webkit_get_micro_version()) + ")";
}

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
  return script + BridgeInvocation(BoundMethodNames(), automation_, shellVersion());
}

bool Engine::Build(GtkApplication* application, std::string& error) {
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
  frameWatch_ = FrameWatchdog(applyCompositing(settings));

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
  g_signal_connect(view_, "load-changed", G_CALLBACK(&Engine::onLoadChanged), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&Engine::onRunFileChooser), this);

  // A hidden window renders off the screen, so its page runs as in a shown one.
  window_ = options_.hidden ? gtk_offscreen_window_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_application(GTK_WINDOW(window_), application);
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
  g_signal_connect(window_, "delete-event", G_CALLBACK(&Engine::onDeleteEvent), this);

  if (options_.onStartup) options_.onStartup(this);
  webkit_web_view_load_uri(view_, kStartUri);

  if (options_.startMaximised && !options_.hidden) gtk_window_maximize(GTK_WINDOW(window_));
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  built_ = true;
  return true;
}

void Engine::Shutdown() {
  closed_.store(true);
  window_ = nullptr;
  view_ = nullptr;
  // Answer what is still waiting (a dialog request that never got shown).
  queue_.RunPending();
}

// A close from outside while the page guards it (unsaved changes): the page
// asks the user and quits itself, or keeps the window.
gboolean Engine::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
  auto* e = static_cast<Engine*>(self);
  if (!e->closeGuarded_) return FALSE;
  e->Emit("window:close-requested", "null");
  return TRUE;
}

void Engine::onDestroy(GtkWidget*, gpointer self) {
  // The application ends with its last window.
  auto* e = static_cast<Engine*>(self);
  e->closed_.store(true);
  e->window_ = nullptr;
  e->view_ = nullptr;
}

// ---------------------------------------------------------------------------
// Serving the embedded folder

// A file input of the page (loading audio) opens the program's own dialog
// (file_dialogs.h): WebKit's chooser showed nothing here on a first request.
gboolean Engine::onRunFileChooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                  gpointer self) {
  auto* e = static_cast<Engine*>(self);
  ShowPageFileChooser(GTK_WINDOW(e->window_), request, e->dialogs_.StartFolder());
  return TRUE;
}

// Every answer of the scheme carries the page's policy; a body given as text
// or bytes, with its type.
void finishScheme(WebKitURISchemeRequest* request, GBytes* body, int status,
                  const std::string& type, const char* cacheControl) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", ContentSecurityPolicy().c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  soup_message_headers_append(headers, "Cache-Control", cacheControl);
  // The type goes into the headers as well: they replace what the response
  // would otherwise carry.
  soup_message_headers_replace(headers, "Content-Type", type.c_str());
  const gsize size = g_bytes_get_size(body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, status, soup_status_get_phrase(status));
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finishWithText(WebKitURISchemeRequest* request, int status, const std::string& text) {
  GBytes* body = g_bytes_new(text.data(), text.size());
  finishScheme(request, body, status, "text/plain", "no-store");
  g_bytes_unref(body);
}

void Engine::onScheme(WebKitURISchemeRequest* request, gpointer self) {
  auto* e = static_cast<Engine*>(self);
  AudioStore& audio = e->options_.app->audio();
  if (ReceiveAudio(request, audio, &finishWithText)) return;
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  std::string file;
  std::string type;
  GBytes* bytes = nullptr;
  if (uri != nullptr && IsAudioUri(uri)) {
    bytes = HeldAudioBytes(audio, uri, type);
    if (bytes != nullptr) {
      // Project audio is read once, into the decoder: no cache is to keep a copy.
      finishScheme(request, bytes, 200, type, "no-store");
      g_bytes_unref(bytes);
      return;
    }
  } else if (uri != nullptr && IsAppUri(uri)) {
    std::string_view rest(uri);
    rest.remove_prefix(std::string_view(kOrigin).size());
    if (ResolveRequestPath(rest, file)) {
      std::string path = e->options_.resourceRoot + "/" + file;
      bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
      if (bytes == nullptr && file == kStartPage) {
        file = kSourcePage;
        path = e->options_.resourceRoot + "/" + file;
        bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
      }
      if (bytes == nullptr && file.find('.', file.rfind('/') + 1) == std::string::npos) {
        // "manual" names manual.html.
        file += ".html";
        path += ".html";
        bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
      }
    }
  }
  if (bytes == nullptr) {
    finishWithText(request, 404, "Not found");
    return;
  }
  finishScheme(request, bytes, 200, MimeTypeFor(file), "no-cache");
  g_bytes_unref(bytes);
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

// After the page has loaded, ten display frames must arrive while the window is
// on screen; if they do not, the GL compositor cannot present on this machine
// and the view changes to CPU drawing, which WebKit does in place. The rules
// are FrameWatchdog's; this is its clock, its timer and its page.
FrameWatchdog::Millis monotonicNow() {
  return std::chrono::duration_cast<FrameWatchdog::Millis>(
      std::chrono::microseconds(g_get_monotonic_time()));
}

void Engine::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  auto* e = static_cast<Engine*>(self);
  if (event != WEBKIT_LOAD_FINISHED) return;
  if (e->frameWatch_.PageLoaded(monotonicNow()) != FrameWatchAction::kStartWatching) return;
  e->stopFrameLooks();
  webkit_web_view_call_async_javascript_function(view, kCountFrames, -1, nullptr, nullptr, nullptr,
                                                 nullptr, &Engine::onFrameAnswer, e);
  // Milliseconds rather than seconds: a seconds timer may fire up to a quarter
  // second early, and a look before kShownFor would put the judgement off by a
  // whole interval.
  e->frameTimer_ =
      g_timeout_add(static_cast<guint>(FrameWatchdog::kLookEvery.count()), &Engine::onFrameLook, e);
}

void Engine::onFrameAnswer(GObject* view, GAsyncResult* result, gpointer self) {
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
  if (value == nullptr) return;  // the page went away before its frames came
  g_object_unref(value);
  auto* e = static_cast<Engine*>(self);
  if (e->frameWatch_.FramesArrived() == FrameWatchAction::kStop) e->stopFrameLooks();
}

gboolean Engine::onFrameLook(gpointer self) {
  auto* e = static_cast<Engine*>(self);
  const FrameWatchAction action = e->view_ == nullptr
                                      ? FrameWatchAction::kStop
                                      : e->frameWatch_.Look(monotonicNow(), e->windowShown());
  if (action == FrameWatchAction::kLookAgain) return G_SOURCE_CONTINUE;
  e->frameTimer_ = 0;
  if (action == FrameWatchAction::kSwitchToCpu) {
    g_printerr("%s\n", StalledFramesWarning().c_str());
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(e->view_),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  return G_SOURCE_REMOVE;
}

// A hidden or minimised window gets no frames whatever the compositor does.
bool Engine::windowShown() const {
  if (window_ == nullptr) return false;
  GdkWindow* window = gtk_widget_get_window(window_);
  return window != nullptr && gtk_widget_get_mapped(window_) &&
         (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) == 0;
}

void Engine::stopFrameLooks() {
  if (frameTimer_ != 0) g_source_remove(frameTimer_);
  frameTimer_ = 0;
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
// The bridge's ports

void Engine::Deliver(const Delivery& d) {
  if (closed_.load() || view_ == nullptr) return;
  // GVariant strings must be UTF-8; a stray byte in a platform text becomes
  // U+FFFD. Valid text (all the back end's JSON) goes in with one copy.
  auto text = [](const std::string& s) {
    if (g_utf8_validate(s.data(), static_cast<gssize>(s.size()), nullptr)) {
      return g_variant_new_string(s.c_str());
    }
    return g_variant_new_take_string(g_utf8_make_valid(s.data(), static_cast<gssize>(s.size())));
  };
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "kind", g_variant_new_string(d.kind.c_str()));
  g_variant_builder_add(&args, "{sv}", "id", text(d.id));
  g_variant_builder_add(&args, "{sv}", "payload", text(d.payload));
  webkit_web_view_call_async_javascript_function(view_, kReceiveFunctionBody, -1,
                                                 g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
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
  e->bridge_.HandleMessage(text);
  g_free(text);
}

bool Engine::pointerPosition(int& x, int& y) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(window_));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return false;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return true;
}

void Engine::StartResize(int edge) {
  static const GdkWindowEdge kEdges[] = {GDK_WINDOW_EDGE_NORTH, GDK_WINDOW_EDGE_NORTH_EAST,
                                         GDK_WINDOW_EDGE_EAST,  GDK_WINDOW_EDGE_SOUTH_EAST,
                                         GDK_WINDOW_EDGE_SOUTH, GDK_WINDOW_EDGE_SOUTH_WEST,
                                         GDK_WINDOW_EDGE_WEST,  GDK_WINDOW_EDGE_NORTH_WEST};
  int x = 0, y = 0;
  if (pointerPosition(x, y)) {
    gtk_window_begin_resize_drag(GTK_WINDOW(window_), kEdges[edge - 1], 1, x, y, GDK_CURRENT_TIME);
  }
}

void Engine::StartMove() {
  int x = 0, y = 0;
  if (pointerPosition(x, y))
    gtk_window_begin_move_drag(GTK_WINDOW(window_), 1, x, y, GDK_CURRENT_TIME);
}

}  // namespace

ShellWindow* NewShellWindow(const Options& options, bool automation) {
  return new Engine(options, automation);
}

}  // namespace glowbard::shell
