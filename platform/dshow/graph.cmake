# The filter graph manager (CLSID_FilterGraph): graph and filter list,
# intelligent connect and render, state control and clock, events, seeking and
# video window forwarders, the filter enumerator.
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/filter_graph.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_builder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_enum_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_file_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_filter_list.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_order.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_pins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_seeking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_stats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_video_window.cpp
)

if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/graph/CMakeLists.txt)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/tests/graph ${CMAKE_CURRENT_BINARY_DIR}/tests/graph)
endif()
