/*
 * Shows GTK file choosers for worker threads that wait for an answer and for file inputs of the
 * page. Run posts show to the main loop and blocks on a future; show hands a PendingDialog to the
 * signal handlers, and the first answer fulfils the promise and wakes Run. ShowPageFileChooser
 * blocks nothing: its response handler answers the WebKit request directly.
 */
#include "file_dialogs.h"

#include <vector>

namespace glowbard::shell {
namespace {

// One dialog on screen: answered once, by the response or by its destruction.
struct PendingDialog {
  std::shared_ptr<std::promise<DialogAnswer>> answer;
  // Setting a promise twice throws, and a normal response is followed by the destroy handler,
  // which answers again; this flag makes the second answer do nothing.
  bool answered = false;
  void Answer(DialogAnswer value) {
    if (answered) return;
    answered = true;
    answer->set_value(std::move(value));
  }
};

void onResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    // Null when the chosen item has no local path. The name belongs to the caller and is freed
    // below.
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
  gtk_widget_destroy(GTK_WIDGET(dialog));  // runs onDestroy, which frees `pending`
}

// Frees `pending` for every dialog that was shown. Its answer counts only when no response came
// first, as when the dialog is destroyed along with its parent window; without it the worker would
// wait forever.
void onDestroy(GtkWidget*, gpointer data) {
  auto* pending = static_cast<PendingDialog*>(data);
  pending->Answer({"", "the dialog was closed"});
  delete pending;
}

// The answer of the page's file chooser: the chosen files, or a cancel.
void onFileChooserResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* request = static_cast<WebKitFileChooserRequest*>(data);
  GSList* names = response == GTK_RESPONSE_ACCEPT
                      ? gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog))
                      : nullptr;
  // An accepted dialog without any local file also gives a null list and is answered as a cancel.
  if (names != nullptr) {
    std::vector<const gchar*> files;
    for (GSList* it = names; it != nullptr; it = it->next) {
      files.push_back(static_cast<const gchar*>(it->data));
    }
    // WebKit reads the array up to a null entry. The names still belong to the list, so it is
    // freed only after the call.
    files.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, files.data());
    g_slist_free_full(names, g_free);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  // Drops the reference taken in ShowPageFileChooser.
  g_object_unref(request);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

DialogAnswer FileDialogs::Run(const DialogSpec& request) {
  auto answer = std::make_shared<std::promise<DialogAnswer>>();
  std::future<DialogAnswer> result = answer->get_future();
  // Waiting on the main thread would stop the very loop that has to run show, and the wait would
  // never end.
  if (g_main_context_is_owner(g_main_context_default())) {
    // Dialogs wait for the user; they are opened for calls on worker threads.
    return {"", "a dialog cannot be opened from the main thread"};
  }
  if (closed_.load()) return {"", "the window is closed"};
  queue_.Post([this, request, answer] { show(request, answer); });
  DialogAnswer chosen = result.get();
  // A cancel has no error either, but its empty path is ignored by Note, so the earlier folder
  // stays.
  if (chosen.error.empty()) folder_.Note(chosen.path, request.filter.pattern);
  return chosen;
}

void FileDialogs::show(const DialogSpec& request,
                       std::shared_ptr<std::promise<DialogAnswer>> answer) {
  auto* pending = new PendingDialog{std::move(answer)};
  // Checked again because the window may have closed while the task was queued.
  GtkWindow* parent = closed_.load() ? nullptr : parent_();
  if (parent == nullptr) {
    // No dialog exists yet, so no destroy handler will free `pending`; it is answered and deleted
    // here.
    pending->Answer({"", "the window is closed"});
    delete pending;
    return;
  }
  const char* accept = request.action == GTK_FILE_CHOOSER_ACTION_SAVE            ? "_Save"
                       : request.action == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER ? "_Select"
                                                                                 : "_Open";
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(request.title.c_str(), parent, request.action, "_Cancel",
                                  GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  const std::string start = folder_.StartFolder();
  if (!start.empty()) gtk_file_chooser_set_current_folder(chooser, start.c_str());
  if (request.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // A suggested name applies only when saving; for the other actions it is ignored.
    if (!request.defaultName.empty()) {
      gtk_file_chooser_set_current_name(chooser, request.defaultName.c_str());
    }
  }
  if (!request.filter.pattern.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, request.filter.displayName.c_str());
    gtk_file_filter_add_pattern(filter, request.filter.pattern.c_str());
    // The chooser takes over the new filter's floating reference, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // Both handlers share `pending`, which from here on belongs to the dialog and goes with its
  // destruction.
  g_signal_connect(dialog, "response", G_CALLBACK(&onResponse), pending);
  g_signal_connect(dialog, "destroy", G_CALLBACK(&onDestroy), pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

void ShowPageFileChooser(GtkWindow* parent, WebKitFileChooserRequest* request,
                         const std::string& startFolder) {
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new("Open File", parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel",
                                  GTK_RESPONSE_CANCEL, "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (!startFolder.empty()) gtk_file_chooser_set_current_folder(chooser, startFolder.c_str());
  gtk_file_chooser_set_select_multiple(chooser,
                                       webkit_file_chooser_request_get_select_multiple(request));
  // Null when the page's input does not restrict the types; the dialog then has no filter.
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    if (gtk_file_filter_get_name(filter) == nullptr)
      gtk_file_filter_set_name(filter, "Supported files");
    gtk_file_chooser_add_filter(chooser, filter);
  }
  // The user answers long after this function has returned, so the request needs a reference of
  // its own until then.
  g_object_ref(request);
  g_signal_connect(dialog, "response", G_CALLBACK(&onFileChooserResponse), request);
  gtk_window_present(GTK_WINDOW(dialog));
}

}  // namespace glowbard::shell
