# The client's layers, lowest first, and which file belongs to which. Each layer is one
# library that links only the layers below it; the layer check (check_layers.cmake, run at
# build time before any library compiles and as the test "layers") and the test programs'
# link lines both read this file.
#
#   core       (app/core/) settings, seal, crash log, resources, translation and catalogues,
#              request client and stream, preference sync, usage reporting, update, palette,
#              formatters and the JSON member readers (wire)
#   stream_module (app/core/stream_module/) the quote stream's WebSocket, a module the core
#              loads on first use (core/stream_socket.h); the only client code over Qt's
#              network libraries
#   analytics  (app/analytics/) the numeric routines
#   payloads   (app/payloads/) the readers of server answers shared by several categories
#   kit        (app/widgets/) the widget kit, plot/ and docking/, and the theme that styles
#              the application
#   shell      (app/shell/) command line, registry, resolver, panel base, dock shell, navigation,
#              sign-in and account dialogs, workspaces, session controller, main window, the
#              application object and the relaunch that closes its windows
#   fn_<name>  one function category (app/functions/<name>/)
#   functions  the function table, over every category
#   terminal   the program
# The stand-in server (server/) and the test support are realms of their own: tests/support/
# (starting the stand-in, test artifacts; Qt only), tests/support/client/ (fixtures over the
# client's layers up to the shell) and tests/support/terminal/ (the started terminal, on the
# real function table).

# Layers each layer may include from and link (beside itself). Category layers take the
# fn_ list; they never include one another.
set(TAVREL_LAYER_DEPS_core "")
set(TAVREL_LAYER_DEPS_stream_module "core")
set(TAVREL_LAYER_DEPS_analytics "core")
set(TAVREL_LAYER_DEPS_payloads "core;analytics")
set(TAVREL_LAYER_DEPS_kit "core;analytics")
set(TAVREL_LAYER_DEPS_shell "core;analytics;kit")
set(TAVREL_LAYER_DEPS_fn "core;analytics;payloads;kit;shell")
set(TAVREL_LAYER_DEPS_server "")

# The Qt modules (and the plot library) each layer may include from. Core is the runtime
# without a screen: no Gui, no Widgets. The numeric and reader layers need Qt's core alone;
# the widget layers have no network of their own (they go through core's request client);
# only the kit draws plots, prints or reads SVG. The stand-in serves HTTP through its own
# layer over QTcpServer; Qt's HTTP server is the client tests' fake alone.
set(TAVREL_LAYER_QT_core Core Concurrent)
set(TAVREL_LAYER_QT_stream_module Core Network WebSockets)
set(TAVREL_LAYER_QT_analytics Core)
set(TAVREL_LAYER_QT_payloads Core)
set(TAVREL_LAYER_QT_kit Core Gui Widgets Svg PrintSupport QCustomPlot)
set(TAVREL_LAYER_QT_shell Core Gui Widgets)
set(TAVREL_LAYER_QT_fn Core Gui Widgets)
set(TAVREL_LAYER_QT_functions Core Gui Widgets)
set(TAVREL_LAYER_QT_terminal Core Gui Widgets)
set(TAVREL_LAYER_QT_server Core Network WebSockets Sql Concurrent)
set(TAVREL_LAYER_QT_support_server Core Network Test)
set(TAVREL_LAYER_QT_support_client Core Network Gui Widgets Test HttpServer)
set(TAVREL_LAYER_QT_support_terminal Core Gui Widgets Test)

# The layer of a path relative to the source root (app/..., server/..., tests/support/...),
# or of an include path relative to app/ when AS_INCLUDE is given. Empty when the path is in
# no layer (system headers, generated files, tests). The folders are the layers:
#   app/core/  app/analytics/  app/payloads/  app/widgets/ (the kit)  app/shell/
#   app/functions/<category>/  app/functions/function_table.*  app/main.cpp
function(tavrel_layer_of path out)
  cmake_parse_arguments(A "AS_INCLUDE" "" "" ${ARGN})
  set(p "${path}")
  if(A_AS_INCLUDE)
    if(p MATCHES "^support/")
      set(p "tests/${p}")
    elseif(NOT p MATCHES "^server/")
      set(p "app/${p}")
    endif()
  endif()
  set(layer "")
  if(p MATCHES "^server/")
    set(layer server)
  elseif(p MATCHES "^tests/support/client/")
    set(layer support_client)
  elseif(p MATCHES "^tests/support/terminal/")
    set(layer support_terminal)
  elseif(p MATCHES "^tests/support/")
    set(layer support_server)
  elseif(p STREQUAL "app/main.cpp")
    set(layer terminal)
  elseif(p MATCHES "^app/functions/function_table\\.(h|cpp)$")
    set(layer functions)
  elseif(p MATCHES "^app/core/stream_module/")
    set(layer stream_module)
  elseif(p MATCHES "^app/functions/([a-z0-9_]+)/")
    set(layer "fn_${CMAKE_MATCH_1}")
  elseif(p MATCHES "^app/(core|analytics|payloads|shell)/")
    set(layer "${CMAKE_MATCH_1}")
  elseif(p MATCHES "^app/widgets/")
    set(layer kit)
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# The layers a layer may include from, itself included.
function(tavrel_layer_allowed layer out)
  if(layer MATCHES "^fn_")
    set(allowed ${TAVREL_LAYER_DEPS_fn} ${layer})
  elseif(layer STREQUAL "functions" OR layer STREQUAL "terminal")
    set(allowed core analytics payloads kit shell functions terminal ANY_FN)
  elseif(layer STREQUAL "support_server")
    set(allowed support_server)
  elseif(layer STREQUAL "support_client")
    set(allowed core analytics payloads kit shell support_server support_client)
  elseif(layer STREQUAL "support_terminal")
    set(allowed core analytics payloads kit shell functions support_server support_client support_terminal ANY_FN)
  else()
    set(allowed ${TAVREL_LAYER_DEPS_${layer}} ${layer})
  endif()
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

# The Qt modules a layer may include from.
function(tavrel_layer_qt_allowed layer out)
  if(layer MATCHES "^fn_")
    set(${out} "${TAVREL_LAYER_QT_fn}" PARENT_SCOPE)
  else()
    set(${out} "${TAVREL_LAYER_QT_${layer}}" PARENT_SCOPE)
  endif()
endfunction()

# The library target of a layer.
function(tavrel_layer_target layer out)
  if(layer STREQUAL "server")
    set(${out} tavrel_server PARENT_SCOPE)
  elseif(layer MATCHES "^support_(server|client|terminal)$")
    set(${out} tavrel_test_${layer} PARENT_SCOPE)
  elseif(layer STREQUAL "terminal")
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} tavrel_${layer} PARENT_SCOPE)
  endif()
endfunction()

# The quoted includes of a source file, as written.
function(tavrel_quoted_includes file out)
  file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
  set(incs)
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]+\"([^\"]+)\"")
      list(APPEND incs "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${incs}" PARENT_SCOPE)
endfunction()

# The library targets a program (a test or benchmark) needs: one per layer its sources
# include from. Linking them brings the layers below along.
function(tavrel_targets_for_sources out)
  set(targets)
  foreach(src IN LISTS ARGN)
    tavrel_quoted_includes("${src}" incs)
    foreach(inc IN LISTS incs)
      tavrel_layer_of("${inc}" layer AS_INCLUDE)
      if(layer)
        tavrel_layer_target(${layer} t)
        if(t)
          list(APPEND targets ${t})
        endif()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES targets)
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

# What a program's own source uses directly beyond the project's layers: Qt's widgets, an
# HTTP server of its own (a test's fake), libcurl. Sets `out_gui` to TRUE when it builds
# widgets itself.
function(tavrel_link_direct_deps target src out_gui)
  set(gui FALSE)
  file(STRINGS ${src} qt_gui REGEX "#include <Q(Widget|Image|Pixmap|Painter|Color|Font|Application|GuiApplication|Label|LineEdit|PushButton|TableView|Dialog|MainWindow|Screen|Window|KeyEvent|MouseEvent|AbstractButton|ComboBox|CheckBox|Action|Menu|ToolButton|ScrollArea|Splitter|StatusBar|ToolBar|TextBrowser|Clipboard|Icon|Shortcut|MessageBox)>")
  if(qt_gui)
    target_link_libraries(${target} PRIVATE Qt6::Gui Qt6::Widgets)
    set(gui TRUE)
  endif()
  file(STRINGS ${src} qt_http REGEX "#include <QHttpServer")
  if(qt_http)
    target_link_libraries(${target} PRIVATE Qt6::HttpServer)
  endif()
  file(STRINGS ${src} qt_ws REGEX "#include <QWebSocket")
  if(qt_ws)
    target_link_libraries(${target} PRIVATE Qt6::WebSockets Qt6::Network)
  endif()
  file(STRINGS ${src} curl REGEX "#include <curl/")
  if(curl)
    target_link_libraries(${target} PRIVATE CURL::libcurl)
  endif()
  set(${out_gui} ${gui} PARENT_SCOPE)
endfunction()
