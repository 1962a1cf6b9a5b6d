// Native dialogs on a real display: answers arrive later on the main loop,
// several dialogs may be open at once, and only OK confirms.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "platform/dialogs.h"

namespace {

bool display_ready() {
  static const bool ready = gtk_init_check(nullptr, nullptr);
  return ready;
}

std::vector<GtkDialog*> open_dialogs() {
  std::vector<GtkDialog*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next)
    if (GTK_IS_MESSAGE_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) found.push_back(GTK_DIALOG(w->data));
  g_list_free(windows);
  return found;
}

GtkDialog* dialog_saying(const char* text) {
  for (GtkDialog* dialog : open_dialogs()) {
    g_autofree char* secondary = nullptr;
    g_object_get(dialog, "secondary-text", &secondary, nullptr);
    if (secondary && g_strcmp0(secondary, text) == 0) return dialog;
  }
  return nullptr;
}

void drain() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

TEST(NativeDialogs, ConfirmIsTrueOnlyForOkAndSeveralStayOpenAtOnce) {
  if (!display_ready()) GTEST_SKIP() << "no display; runs under scripts/test.sh (Xvfb)";
  std::optional<bool> first, second, third;
  kestrim::platform::show_confirm({"كسترم", "الأول؟", "موافق", "إلغاء"}, [&](bool ok) { first = ok; });
  kestrim::platform::show_confirm({"كسترم", "الثاني؟", "موافق", "إلغاء"}, [&](bool ok) { second = ok; });
  kestrim::platform::show_confirm({"كسترم", "الثالث؟", "", ""}, [&](bool ok) { third = ok; });
  drain();
  ASSERT_EQ(open_dialogs().size(), 3u);
  EXPECT_FALSE(first || second || third) << "answered before the user did";
  GtkDialog* ok = dialog_saying("الأول؟");
  GtkDialog* cancel = dialog_saying("الثاني؟");
  GtkDialog* closed = dialog_saying("الثالث؟");
  ASSERT_TRUE(ok && cancel && closed);

  gtk_dialog_response(ok, GTK_RESPONSE_OK);
  gtk_dialog_response(cancel, GTK_RESPONSE_CANCEL);
  // Closing the window is not OK.
  gtk_dialog_response(closed, GTK_RESPONSE_DELETE_EVENT);
  drain();
  ASSERT_TRUE(first && second && third);
  EXPECT_TRUE(*first);
  EXPECT_FALSE(*second);
  EXPECT_FALSE(*third);
  EXPECT_TRUE(open_dialogs().empty());
}

// Enter activates the default button: for a confirm that must be cancel, so
// a stray Enter (a scanner's trailing one at a till) never confirms.
TEST(NativeDialogs, EnterInAConfirmCancels) {
  if (!display_ready()) GTEST_SKIP() << "no display; runs under scripts/test.sh (Xvfb)";
  std::optional<bool> answer;
  kestrim::platform::show_confirm({"فتح رابط خارجي", "افتح؟", "فتح", "إلغاء"}, [&](bool ok) { answer = ok; });
  drain();
  GtkDialog* dialog = dialog_saying("افتح؟");
  ASSERT_NE(dialog, nullptr);
  GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(dialog));
  ASSERT_NE(focused, nullptr);
  EXPECT_EQ(focused, gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL));
  EXPECT_TRUE(gtk_window_activate_default(GTK_WINDOW(dialog)));
  // An activated button shows itself pressed for a moment before it clicks.
  for (int i = 0; i < 200 && !answer; ++i) {
    drain();
    g_usleep(10000);
  }
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

TEST(NativeDialogs, MessageReportsItsClosing) {
  if (!display_ready()) GTEST_SKIP() << "no display; runs under scripts/test.sh (Xvfb)";
  bool closed = false;
  kestrim::platform::show_message("كسترم", "تم الحفظ", [&] { closed = true; });
  drain();
  auto dialogs = open_dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_FALSE(closed);
  gtk_dialog_response(dialogs[0], GTK_RESPONSE_OK);
  drain();
  EXPECT_TRUE(closed);
}

}  // namespace
