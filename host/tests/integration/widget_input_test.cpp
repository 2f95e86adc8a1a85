// The widget's click-through on a real X server: a window that counts clicks lies beneath a small
// transparent window holding a web view, as the host's widget does; xdotool moves the pointer and clicks.
// Run under xvfb-run (ctest does), never on a desktop someone works at.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/widget_input.hpp"

namespace orvella::host {
namespace {

using namespace std::chrono_literals;

constexpr int kWidgetX = 100, kWidgetY = 100, kWidgetW = 140, kWidgetH = 30;
constexpr int kInsideX = kWidgetX + 70, kInsideY = kWidgetY + 15;
constexpr int kAwayX = 500, kAwayY = 400;

void pump(std::chrono::milliseconds span) {
  auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(5000);
  }
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    pump(10ms);
  }
  return true;
}

// One xdotool run: the X server routes its events before this process can react to the pointer.
void xdotool(const std::string& args) {
  std::string cmd = "xdotool " + args;
  gint status = 0;
  ASSERT_TRUE(g_spawn_command_line_sync(cmd.c_str(), nullptr, nullptr, &status, nullptr)) << cmd;
  ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << cmd;
}

gboolean countPress(GtkWidget*, GdkEventButton*, gpointer n) {
  ++*static_cast<int*>(n);
  return TRUE;
}

class WidgetInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    below = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(below, 800, 600);
    gtk_window_move(below, 0, 0);
    gtk_widget_add_events(GTK_WIDGET(below), GDK_BUTTON_PRESS_MASK);
    g_signal_connect(below, "button-press-event", G_CALLBACK(countPress), &belowClicks);
    gtk_widget_show(GTK_WIDGET(below));

    // As the host builds its widget: undecorated, RGBA, a transparent web view filling it.
    widget = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(widget, FALSE);
    gtk_window_set_resizable(widget, FALSE);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_window_get_screen(widget)))
      gtk_widget_set_visual(GTK_WIDGET(widget), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(widget), TRUE);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
    gtk_widget_set_size_request(GTK_WIDGET(view), kWidgetW, kWidgetH);
    gtk_container_add(GTK_CONTAINER(widget), GTK_WIDGET(view));
    webkit_web_view_load_html(view, "<body style='margin:0;background:#c33'></body>", nullptr);
    gtk_window_move(widget, kWidgetX, kWidgetY);
    input = std::make_unique<WidgetInput>(widget, 300ms, 50ms);
    gtk_widget_show_all(GTK_WIDGET(widget));
    ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(widget)); }));
    ASSERT_TRUE(waitFor([&] {
      int x = 0, y = 0;
      gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(widget)), &x, &y);
      return x == kWidgetX && y == kWidgetY;
    }));
    xdotool("mousemove " + std::to_string(kAwayX) + " " + std::to_string(kAwayY));
    pump(300ms);
  }

  void TearDown() override {
    input.reset();
    gtk_widget_destroy(GTK_WIDGET(widget));
    gtk_widget_destroy(GTK_WIDGET(below));
    pump(50ms);
  }

  // Moves onto the widget and clicks at once; answers whether the window beneath got the click.
  bool clickReachesBelow(const std::string& moveFirst = "") {
    int before = belowClicks;
    xdotool(moveFirst + "mousemove " + std::to_string(kInsideX) + " " + std::to_string(kInsideY) + " click 1");
    pump(250ms);
    return belowClicks > before;
  }

  GtkWindow* below = nullptr;
  GtkWindow* widget = nullptr;
  int belowClicks = 0;
  std::unique_ptr<WidgetInput> input;
};

TEST_F(WidgetInputTest, InteractiveWidgetTakesTheClick) {
  EXPECT_TRUE(input->takesInput());
  EXPECT_FALSE(clickReachesBelow());
  EXPECT_FALSE(input->watching());
}

// Interactive, nothing polls: the answer follows the window's crossing events, in and out and back again,
// also when the pointer arrives over the web view's own window.
TEST_F(WidgetInputTest, InteractiveWidgetFollowsThePointerWithoutPolling) {
  EXPECT_FALSE(input->cursorOver());
  for (int round = 0; round < 2; ++round) {
    xdotool("mousemove " + std::to_string(kInsideX) + " " + std::to_string(kInsideY));
    EXPECT_TRUE(waitFor([&] { return input->cursorOver(); }, 2s)) << "round " << round;
    xdotool("mousemove " + std::to_string(kWidgetX + 3) + " " + std::to_string(kWidgetY + 3));
    pump(100ms);
    EXPECT_TRUE(input->cursorOver()) << "round " << round;
    xdotool("mousemove " + std::to_string(kAwayX) + " " + std::to_string(kAwayY));
    EXPECT_TRUE(waitFor([&] { return !input->cursorOver(); }, 2s)) << "round " << round;
  }
  EXPECT_FALSE(input->watching());
}

TEST_F(WidgetInputTest, NonInteractiveWidgetLetsAPassingClickThroughAndTakesItBackWhenAsked) {
  input->setInteractive(false);
  EXPECT_FALSE(input->takesInput());
  EXPECT_TRUE(input->watching());
  EXPECT_TRUE(clickReachesBelow());
  // The cursor test still sees the pointer on a window it passes clicks through.
  EXPECT_TRUE(input->cursorOver());

  xdotool("mousemove " + std::to_string(kAwayX) + " " + std::to_string(kAwayY));
  pump(100ms);
  EXPECT_FALSE(input->cursorOver());
  input->setInteractive(true);
  EXPECT_TRUE(input->takesInput());
  EXPECT_FALSE(input->watching());
  EXPECT_FALSE(clickReachesBelow());
}

TEST_F(WidgetInputTest, APointerRestingOnTheNonInteractiveWidgetGetsItsControls) {
  input->setInteractive(false);
  xdotool("mousemove " + std::to_string(kInsideX) + " " + std::to_string(kInsideY));
  ASSERT_TRUE(waitFor([&] { return input->takesInput(); })) << "input never came back under a resting pointer";
  EXPECT_FALSE(clickReachesBelow());

  // Leaving gives the clicks back to the window beneath.
  xdotool("mousemove " + std::to_string(kAwayX) + " " + std::to_string(kAwayY));
  ASSERT_TRUE(waitFor([&] { return !input->takesInput(); }));
  EXPECT_TRUE(clickReachesBelow());
}

TEST_F(WidgetInputTest, HiddenWidgetIsNotWatchedAndStaysClickThroughWhenShownAgain) {
  input->setInteractive(false);
  gtk_widget_hide(GTK_WIDGET(widget));
  pump(50ms);
  EXPECT_FALSE(input->watching());
  EXPECT_FALSE(input->cursorOver());
  gtk_widget_show(GTK_WIDGET(widget));
  ASSERT_TRUE(waitFor([&] { return gtk_widget_get_mapped(GTK_WIDGET(widget)); }));
  EXPECT_TRUE(input->watching());
  EXPECT_TRUE(clickReachesBelow());
}

}  // namespace
}  // namespace orvella::host

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
