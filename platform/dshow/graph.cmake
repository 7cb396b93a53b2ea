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

# Graph publishing (graph_publisher.h): the folder, the answering thread, the
# answers. JSON stays inside the library.
find_package(nlohmann_json 3 REQUIRED)
target_sources(platform PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/graph_answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_folder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_publisher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graph_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/publisher_client.cpp
)
target_link_libraries(platform PRIVATE nlohmann_json::nlohmann_json)
