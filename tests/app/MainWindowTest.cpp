// The main window without a database: its elements, showing and hiding, the tray, the
// access-code panel, the menu commands and errors no handler catches.
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/frmPrincipal.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"
#include "tests/app/AppTestSupport.h"

namespace vantrelo::test {
namespace {

class MainWindow : public ::testing::Test {
protected:
    // Passing an empty value to SetClockForTests drops the fixed time that FixClock sets in some
    // tests, so it does not carry into the next test.
    void TearDown() override { SetClockForTests({}); }

    // Throws instead of returning null, so a missing object name fails the test with that name
    // rather than crashing on a null dereference.
    QWidget& Child(const char* name) {
        QWidget* w = FWindow.findChild<QWidget*>(QString::fromLatin1(name));
        if (!w) throw std::runtime_error(std::string("no child ") + name);
        return *w;
    }
    // Position inside the side panel's border.
    QRect InSide(QWidget& w) { return w.geometry().translated(-FWindow.Panel4.contentsRect().topLeft()); }

    // FDialogs and FAutostart are declared before FWindow, so they are built before the window and
    // destroyed after it, which the window's references to them need.
    TRecordingDialogs FDialogs;
    // The folder does not exist, which the autostart test relies on to get the failure message
    // from this window.
    TXdgAutostart FAutostart{u"/nonexistent-autostart"};
    TfrmPrincipal FWindow{TInstallSettings{}, FDialogs, FAutostart};
};

// One row of the expected layout; when Face is null, Pixels, Bold and Text are not checked.
struct TElement {
    const char* Name;
    QRect Geometry;      // in the parent (the side panel's children: inside its border)
    const char* Caption; // nullptr: none to check
    const char* Face;
    int Pixels;
    bool Bold;
    QColor Text;
};

// Checks the window with no database behind it: its size, frame, captions, fonts, colours, menu
// and timers.
TEST_F(MainWindow, ElementsHaveTheirPlacesCaptionsAndFonts) {
    EXPECT_EQ(FWindow.windowTitle(), QString::fromUtf8("Vantrelo  Q.V Local x Nuvem"));
    EXPECT_EQ(FWindow.size(), QSize(486, 316));
    EXPECT_TRUE(FWindow.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(FWindow.palette().color(QPalette::Window), shell::FormGrey);

    const TElement elements[] = {
        {"Panel1", {3, 3, 480, 25}, "    Q.V Cloud | Vantrelo", "Arial Rounded MT Bold", 13, false, Qt::white},
        {"SpeedButton1", {452, 0, 28, 25}, nullptr, nullptr, 0, false, {}},
        {"Panel2", {3, 288, 480, 25}, nullptr, nullptr, 0, false, {}},
        {"MemoLog", {3, 28, 371, 260}, nullptr, "Arial", 13, false, shell::Blue},
        {"ProgressBar1", {32, 230, 292, 20}, nullptr, nullptr, 0, false, {}},
        {"Panel4", {374, 28, 109, 260}, nullptr, nullptr, 0, false, {}},
        {"btConfig", {0, 8, 106, 24}, "Configuração", "Arial Narrow", 11, true, shell::Maroon},
        {"btSincAll", {6, 36, 90, 33}, "Sinc-All", "Arial", 13, false, shell::Navy},
        {"PSenha", {6, 74, 90, 41}, nullptr, nullptr, 0, false, {}},
        {"PSenhaHeader", {0, 0, 90, 17}, "Senha", "Arial", 13, true, Qt::white},
        {"btFecharSenha", {76, 0, 14, 17}, "X", nullptr, 0, false, {}},
        {"EditSenha", {0, 20, 90, 21}, nullptr, nullptr, 0, false, {}},
        {"btSincronizar", {6, 212, 90, 41}, "Sincronizar", "Arial", 13, false, shell::Navy},
    };
    for (const TElement& e : elements) {
        SCOPED_TRACE(e.Name);
        QWidget& w = Child(e.Name);
        // Only Panel4's direct children are measured inside its border; every other widget is
        // compared in its parent's plain coordinates.
        bool inSide = w.parentWidget() == &FWindow.Panel4;
        EXPECT_EQ(inSide ? InSide(w) : w.geometry(), e.Geometry);
        if (e.Caption) {
            // Reads the caption through the "text" property, so labels and buttons are checked by
            // the same line.
            QString text = w.property("text").toString();
            EXPECT_EQ(text, QString::fromUtf8(e.Caption));
        }
        if (e.Face) {
            EXPECT_EQ(w.font().family(), QString::fromLatin1(e.Face));
            EXPECT_EQ(w.font().pixelSize(), e.Pixels);
            EXPECT_EQ(w.font().bold(), e.Bold);
            // The text colour sits in a different palette role for each kind of widget: Text for
            // the plain text editor (MemoLog), WindowText for a label, ButtonText for anything
            // else.
            QPalette::ColorRole role = qobject_cast<QPlainTextEdit*>(&w) ? QPalette::Text
                                       : qobject_cast<QLabel*>(&w)        ? QPalette::WindowText
                                                                          : QPalette::ButtonText;
            EXPECT_EQ(w.palette().color(role), e.Text);
        }
    }
    EXPECT_EQ(FWindow.Panel1.palette().color(QPalette::Window), QColor(82, 173, 98));
    EXPECT_EQ(FWindow.Panel2.palette().color(QPalette::Window), QColor(82, 173, 98));
    EXPECT_EQ(FWindow.PSenhaHeader.palette().color(QPalette::Window), QColor(210, 102, 66));
    EXPECT_EQ(FWindow.MemoLog.palette().color(QPalette::Base), shell::ButtonFace);
    EXPECT_EQ(FWindow.MemoLog.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(FWindow.MemoLog.frameShape(), QFrame::NoFrame);
    // The picture covers the whole contents area of the side panel and scales to fit it.
    EXPECT_EQ(FWindow.Image1.geometry(), FWindow.Panel4.contentsRect());
    EXPECT_TRUE(FWindow.Image1.hasScaledContents());

    // Hidden at start: the progress bar (always) and the access-code panel.
    EXPECT_TRUE(FWindow.ProgressBar1.isHidden());
    // The access-code panel starts hidden and appears only after a button that needs the code is
    // clicked.
    EXPECT_TRUE(FWindow.PSenha.isHidden());
    EXPECT_EQ(FWindow.EditSenha.echoMode(), QLineEdit::Password);
    EXPECT_TRUE(FWindow.EditSenha.styleSheet().contains("lineedit-password-character: 35"));

    EXPECT_EQ(FWindow.TrayIcon1.toolTip(), QString::fromUtf8("Vantrelo Local x Nuvem"));
    EXPECT_EQ(FWindow.TrayIcon1.contextMenu(), &FWindow.PopupMenu1);
    QStringList menu;
    // Flattens each menu entry to "caption|shortcut", with "-" for a separator, so one comparison
    // checks order, captions and shortcuts; the last entry has no shortcut and so ends in a bare
    // "|".
    for (QAction* a : FWindow.PopupMenu1.actions())
        menu << (a->isSeparator() ? QStringLiteral("-") : a->text() + "|" + a->shortcut().toString());
    EXPECT_EQ(menu, (QStringList{QString::fromUtf8("Maximizar|Ctrl+M"), QString::fromUtf8("Fechar Aplicação|Ctrl+F"), "-",
                                 QString::fromUtf8("Iniciar Junto com Windows|")}));
    EXPECT_EQ(FWindow.Image1.contextMenuPolicy(), Qt::CustomContextMenu);

    // The connection check runs once a second from the start; the five-second synchronisation
    // timer stays stopped.
    EXPECT_TRUE(FWindow.TcheckConexao.isActive());
    EXPECT_EQ(FWindow.TcheckConexao.interval(), 1000);
    EXPECT_FALSE(FWindow.TSincronizar.isActive());
    EXPECT_EQ(FWindow.TSincronizar.interval(), 5000);
}

TEST_F(MainWindow, HidesToTheTrayAndComesBackAtTheBottomRight) {
    QSize monitor = QGuiApplication::primaryScreen()->geometry().size();
    // Expected top-left when the window is shown: 10 pixels in from the right edge and 60 up from
    // the bottom. On a 1920×1080 screen that is (1920−486−10, 1080−316−60) = (1424, 704).
    QPoint corner(monitor.width() - 486 - 10, monitor.height() - 316 - 60);
    // Until shown, the program lives only as the tray icon.
    EXPECT_TRUE(FWindow.isHidden());
    EXPECT_TRUE(FWindow.TrayIcon1.isVisible());

    FWindow.Minimizar.trigger();  // "Maximizar" shows the window
    EXPECT_TRUE(FWindow.isVisible());
    EXPECT_FALSE(FWindow.TrayIcon1.isVisible());
    EXPECT_EQ(FWindow.pos(), corner);
    FWindow.Minimizar.trigger();  // again: stays shown, icon stays hidden
    EXPECT_TRUE(FWindow.isVisible());
    EXPECT_FALSE(FWindow.TrayIcon1.isVisible());

    // Moves the window away so the final position check proves it is placed again each time it is
    // shown.
    FWindow.move(10, 10);
    QTest::mouseClick(&FWindow.SpeedButton1, Qt::LeftButton);
    EXPECT_TRUE(FWindow.isHidden());
    EXPECT_TRUE(FWindow.TrayIcon1.isVisible());

    // Emitting the signal directly stands for a double-click on the tray icon.
    emit FWindow.TrayIcon1.activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(FWindow.isVisible());
    EXPECT_FALSE(FWindow.isMinimized() || FWindow.isMaximized());
    EXPECT_FALSE(FWindow.TrayIcon1.isVisible());
    EXPECT_EQ(FWindow.pos(), corner) << "placed again whenever shown";
}

TEST_F(MainWindow, TitleBarAndPictureDragTheWindowWithAnyButton) {
    FWindow.show();
    for (QWidget* handle : {static_cast<QWidget*>(&FWindow.Panel1), static_cast<QWidget*>(&FWindow.Image1)}) {
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            FWindow.move(100, 100);
            QPoint start = handle->mapToGlobal(QPoint(20, 10));
            auto send = [&](QEvent::Type type, QPoint global, Qt::MouseButtons held) {
                // The event carries both the handle-local and the global position; sendEvent
                // delivers it at once, so the window has moved by the time the call returns.
                QMouseEvent e(type, handle->mapFromGlobal(QPointF(global)), QPointF(global), button, held, Qt::NoModifier);
                QCoreApplication::sendEvent(handle, &e);
            };
            send(QEvent::MouseButtonPress, start, button);
            send(QEvent::MouseMove, start + QPoint(-40, -30), button);
            send(QEvent::MouseButtonRelease, start + QPoint(-40, -30), Qt::NoButton);
            // The window started at (100, 100) and the pointer moved by (−40, −30), which leaves
            // it at (60, 70).
            EXPECT_EQ(FWindow.pos(), QPoint(60, 70)) << handle->objectName().toStdString() << " " << int(button);
            // Hiding the popup menu after each drag leaves no menu open for the next handle or
            // button.
            FWindow.PopupMenu1.hide();
        }
    }
    FWindow.hide();
}

TEST_F(MainWindow, AccessCodeIsThePrefixAndTheTimeOfTheClick) {
    FixClock(9, 5);
    // The three leading digits stay the same and the clock's hour and minute follow them: at 09:05
    // the code is 357 + 0905.
    EXPECT_EQ(UnicodeToUtf8(FWindow.AccessCode()), "3570905");
    FixClock(23, 59, 59);
    // Seconds are dropped: 23:59:59 gives 2359, not 235959.
    EXPECT_EQ(UnicodeToUtf8(FWindow.AccessCode()), "3572359");
    FixClock(0, 0);
    EXPECT_EQ(UnicodeToUtf8(FWindow.AccessCode()), "3570000");
}

TEST_F(MainWindow, AWrongOrEmptyCodeAsksForTheCodeAndOnlyXHidesThePanel) {
    FixClock(14, 30);
    // No code has been typed yet. The click opens the code panel and reports the missing code
    // instead of starting anything.
    QTest::mouseClick(&FWindow.btSincAll, Qt::LeftButton);  // empty
    EXPECT_EQ(FDialogs.Messages, std::vector<std::string>{"Informe a Senha"});
    EXPECT_FALSE(FWindow.PSenha.isHidden());

    // At 14:30 the matching code would end in 1430, so 3571429 is wrong.
    FWindow.EditSenha.setText("3571429");
    QTest::mouseClick(&FWindow.btSincAll, Qt::LeftButton);
    QTest::mouseClick(&FWindow.btConfig, Qt::LeftButton);
    FWindow.EditSenha.clear();
    QTest::mouseClick(&FWindow.btConfig, Qt::LeftButton);  // empty never matches
    // Four refusals: the empty code first, then the wrong code on both buttons, then the empty
    // code again on btConfig.
    EXPECT_EQ(FDialogs.Messages, std::vector<std::string>(4, "Informe a Senha"));
    EXPECT_FALSE(FWindow.PSenha.isHidden());
    EXPECT_TRUE(FWindow.TcheckConexao.isActive()) << "a refused code leaves the timers alone";

    // Only the panel's X closes it; no refusal hides it.
    QTest::mouseClick(&FWindow.btFecharSenha, Qt::LeftButton);
    EXPECT_TRUE(FWindow.PSenha.isHidden());
}

TEST_F(MainWindow, TheLogPanelOnlyGrowsAndKeepsEmptyLines) {
    FWindow.AppendLog(u"");
    FWindow.AppendLog(u"Conectado no Servidor Cloud 01/03/2024 10:00:00");
    FWindow.AppendLog(u"");
    FWindow.AppendLog(u"ação ç");
    EXPECT_EQ(Lines(FWindow.LogLines()),
              (std::vector<std::string>{"", "Conectado no Servidor Cloud 01/03/2024 10:00:00", "", "ação ç"}));
    EXPECT_TRUE(FWindow.MemoLog.isReadOnly());
}

// Months in the tray: the oldest lines go, never the newest, and what a person reads at the
// bottom is unchanged.
TEST_F(MainWindow, TheLogPanelKeepsTheLatestLines) {
    // More than twice the limit, so the oldest lines are dropped many times over, and the extra
    // 123 make the total not a multiple of the limit.
    const int total = TfrmPrincipal::MaxLogLines * 2 + 123;
    // Every third line is empty, so empty lines are kept and counted like any other line.
    auto line = [](int i) { return i % 3 ? u"linha " + IntToStr(i) : std::u16string(); };
    for (int i = 1; i <= total; ++i) FWindow.AppendLog(line(i));
    QStringList lines = FWindow.LogLines();
    ASSERT_EQ(lines.size(), TfrmPrincipal::MaxLogLines);
    for (int back = 0; back < 4; ++back)
        EXPECT_EQ(lines[lines.size() - 1 - back].toStdU16String(), line(total - back));
    // The first line kept is the oldest one still within the limit: number total − MaxLogLines +
    // 1.
    EXPECT_EQ(lines.front().toStdU16String(), line(total - TfrmPrincipal::MaxLogLines + 1));
    FWindow.show();
    // Lets the editor lay out and scroll before the scroll bar's position is read.
    QCoreApplication::processEvents();
    QScrollBar* bar = FWindow.MemoLog.verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the newest line shows";
    FWindow.hide();
}

// The engine's window is called from the engine's thread: lines, progress and the end of a
// job come to the window's thread in the order they were made.
TEST_F(MainWindow, TheEngineWindowCallsFromTheEngineThreadArriveInOrder) {
    bool ended = false;
    // The first function runs on the engine's thread. The second runs when the job ends, and by
    // then all three lines and steps must have reached the window.
    FWindow.Engine().Start(
        [this] {
            FWindow.SetProgressMax(3);
            for (int i = 1; i <= 3; ++i) {
                FWindow.AppendLog(u"linha " + IntToStr(i));
                FWindow.StepProgress();
                FWindow.ProcessMessages();  // nothing to let run on that thread
            }
        },
        [&](std::exception_ptr error) {
            ended = true;
            EXPECT_EQ(error, nullptr);
            EXPECT_EQ(Lines(FWindow.LogLines()), (std::vector<std::string>{"linha 1", "linha 2", "linha 3"}));
            EXPECT_EQ(FWindow.ProgressBar1.value(), 3);
        });
    // Busy is true as soon as Start returns, before the job has done anything.
    EXPECT_TRUE(FWindow.Engine().Busy());
    ASSERT_TRUE(WaitFor([&] { return ended; }));
    EXPECT_FALSE(FWindow.Engine().Busy());

    // What waits for the engine runs once it is free, in order; an error the job lets out comes back.
    std::vector<int> order;
    // The job's exception is caught and passed to the end function as an exception_ptr, which
    // rethrows it.
    FWindow.Engine().Start([] { throw Exception(u"falhou"); },
                           [&](std::exception_ptr error) {
                               order.push_back(1);
                               EXPECT_THROW(std::rethrow_exception(error), Exception);
                           });
    // Both waiting functions are registered while the failing job still runs. They run after its
    // end function, in the order registered, which gives 1, 2, 3.
    FWindow.Engine().WhenFree(&FWindow, [&] { order.push_back(2); });
    FWindow.Engine().WhenFree(&FWindow, [&] { order.push_back(3); });
    ASSERT_TRUE(WaitFor([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// "Sincronizar" during a run is drawn grey, not only its glyph.
TEST_F(MainWindow, ADisabledButtonIsDrawnGrey) {
    // PixelsNear counts the button's rendered pixels close to a colour: navy text while enabled,
    // none of it once disabled, and grey in its place.
    EXPECT_GT(PixelsNear(FWindow.btSincronizar, shell::Navy), 10);
    FWindow.btSincronizar.setEnabled(false);
    EXPECT_EQ(PixelsNear(FWindow.btSincronizar, shell::Navy), 0);
    EXPECT_GT(PixelsNear(FWindow.btSincronizar, shell::GreyText), 10);
}

TEST_F(MainWindow, ProgressFollowsTheRunButStaysHidden) {
    FWindow.SetProgressMax(3);
    FWindow.StepProgress();
    FWindow.StepProgress();
    EXPECT_EQ(FWindow.ProgressBar1.maximum(), 3);
    EXPECT_EQ(FWindow.ProgressBar1.value(), 2);
    // A new maximum also resets the value to zero.
    FWindow.SetProgressMax(5);  // a new run starts from zero
    EXPECT_EQ(FWindow.ProgressBar1.value(), 0);
    // The bar tracks the count but is never shown.
    EXPECT_TRUE(FWindow.ProgressBar1.isHidden());
}

TEST_F(MainWindow, AutostartReportsSuccessAndFailure) {
    namespace fs = std::filesystem;
    // The process id in the name keeps runs of this test in parallel from sharing a folder.
    fs::path folder = fs::temp_directory_path() / ("vantrelo-autostart-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    TXdgAutostart there(Utf8ToUnicode(folder.string()));
    // This window writes its entry into the temporary folder; FWindow keeps the missing one.
    TfrmPrincipal window{TInstallSettings{}, FDialogs, there};
    window.MenuItem2.trigger();
    // A second trigger rewrites the same file and reports success again.
    window.MenuItem2.trigger();  // overwrites the same entry
    EXPECT_EQ(FDialogs.Messages,
              std::vector<std::string>(2, "agora quando o computador iniciar este sistema será aberto automáticamente"));
    std::ifstream in(folder / "sinc-quarvel.desktop");
    std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(entry.find("Name=Sinc Quarvel\n"), std::string::npos) << entry;
    // The Exec line holds the running executable's path in double quotes.
    EXPECT_NE(entry.find("Exec=\"" + UnicodeToUtf8(ExecutablePath()) + "\"\n"), std::string::npos) << entry;
    fs::remove_all(folder);

    FDialogs.Clear();
    // The fixture's autostart points at a folder that does not exist. The write fails and the
    // error appears in a message box.
    FWindow.MenuItem2.trigger();  // the machine-wide folder is missing: not created
    EXPECT_EQ(FDialogs.Messages, std::vector<std::string>{"Erro: Failed to set data for 'Sinc Quarvel'"});
    EXPECT_FALSE(fs::exists("/nonexistent-autostart"));
}

TEST_F(MainWindow, FecharAplicacaoEndsTheEventLoop) {
    // The menu command is triggered from inside the event loop, after exec has started.
    QTimer::singleShot(0, &FWindow, [this] { FWindow.MenuItem1.trigger(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the loop never ends, the watchdog ends it with 7 after ten seconds, so a hang fails the
    // expectation instead of blocking the suite.
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    watchdog.start(10000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(MainWindow, AnErrorNoHandlerCatchesIsShownAndTheProgramGoesOn) {
    AppDialogs().Clear();
    // The exception leaves a timer slot inside the event loop. It is reported through the
    // application-wide AppDialogs, not through FDialogs.
    QTimer::singleShot(0, &FWindow, [] { throw Exception(u"Algo falhou"); });
    ASSERT_TRUE(WaitFor([] { return !AppDialogs().Errors.empty(); }, 5000));
    EXPECT_EQ(AppDialogs().Errors, std::vector<std::string>{"Algo falhou"});
    bool later = false;
    // A later event still runs, so the loop went on after the error.
    QTimer::singleShot(0, &FWindow, [&] { later = true; });
    EXPECT_TRUE(WaitFor([&] { return later; }, 5000));
}

} // namespace
} // namespace vantrelo::test
