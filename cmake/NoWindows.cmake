# Fails when a source below DIR includes a header of Qt's window libraries
# (QtGui, QtWidgets) or QScintilla: the data rooms, and the rooms the
# command line uses, compute without a window. Checked when the build is
# configured and run as a test (cmake -DDIR=... -P NoWindows.cmake) at
# every test run. A room that links no window library cannot compile with
# such a header either; this says so first, and by name.
function(ordalis_check_no_windows_in sources)
    set(pattern "^[ \t]*#[ \t]*include[ \t]*<(Qt(Gui|Widgets|OpenGL|Svg)/|Qsci/|Q(Widget|Application|GuiApplication|Window|Color|Font|FontMetrics|Image|Pixmap|Painter|Icon|KeyEvent|MouseEvent|Clipboard|Screen|Palette|Brush|Pen|Cursor|Action|MessageBox|Dialog|Label|LineEdit|PushButton|MainWindow|FileDialog|Menu|StatusBar|TableView|Shortcut)>)")
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "${pattern}")
        if(lines)
            message(FATAL_ERROR "${source} includes a window header: ${lines}")
        endif()
    endforeach()
endfunction()

function(ordalis_check_no_windows dir)
    file(GLOB_RECURSE sources ${dir}/*.h ${dir}/*.cpp)
    ordalis_check_no_windows_in("${sources}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED DIR)
    ordalis_check_no_windows(${DIR})
    message(STATUS "no window header below ${DIR}")
endif()
