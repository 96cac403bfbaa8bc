# Fails when a source below DIR includes a header of Qt's window libraries
# (QtGui, QtWidgets): the data rooms compute without a window. Included by
# data/CMakeLists.txt at configure time and run as a test
# (cmake -DDIR=... -P NoWindows.cmake) at every test run.
function(ordalis_check_no_windows dir)
    file(GLOB_RECURSE sources ${dir}/*.h ${dir}/*.cpp)
    set(pattern "^[ \t]*#[ \t]*include[ \t]*<(Qt(Gui|Widgets|OpenGL|Svg)/|Q(Widget|Application|GuiApplication|Window|Color|Font|FontMetrics|Image|Pixmap|Painter|Icon|KeyEvent|MouseEvent|Clipboard|Screen|Palette|Brush|Pen|Cursor|Action|MessageBox|Dialog)>)")
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "${pattern}")
        if(lines)
            message(FATAL_ERROR "${source} includes a window header: ${lines}")
        endif()
    endforeach()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED DIR)
    ordalis_check_no_windows(${DIR})
    message(STATUS "no window header below ${DIR}")
endif()
