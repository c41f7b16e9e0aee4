# Checks that every folder of the engine includes only its own headers and
# those of the floors below it. Run as
#   cmake -DSOURCE_DIR=<tree> -P include_floors.cmake
# It names every file and line that includes upward and fails if there is one.

# The floors, bottom up: a folder may include a header of its own floor or of
# any floor before it in this list.
set(VEK_FLOORS
  base     # output and log, line input, clock, command words, session state
  board    # the position, moves, FEN, move text, game-end rules, perft
  syzygy   # the endgame-table client and the table library's interface
  eval     # evaluation, pawn structure, king safety, parameters
  pgn      # PGN reader, game database, writer
  search   # hash tables, ordering, search, time, test suites, tune
  book     # opening books: the choice of a move, bookc, VEK's and Polyglot's formats
  shell    # main loop, command tables and dispatch, console, xboard, UCI
)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P include_floors.cmake")
endif()

set(faults 0)
list(LENGTH VEK_FLOORS floor_count)
foreach(floor IN LISTS VEK_FLOORS)
  list(FIND VEK_FLOORS ${floor} own_level)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${floor}/*.cpp ${SOURCE_DIR}/${floor}/*.h)
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS ${SOURCE_DIR}/${source} lines)
    set(line_number 0)
    foreach(line IN LISTS lines)
      math(EXPR line_number "${line_number} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/[^\"]*\"")
        continue()
      endif()
      set(target ${CMAKE_MATCH_1})
      list(FIND VEK_FLOORS ${target} target_level)
      if(target_level EQUAL -1)
        message("${source}:${line_number}: includes from ${target}/, which is no floor of the engine: ${line}")
        math(EXPR faults "${faults} + 1")
      elseif(target_level GREATER own_level)
        message("${source}:${line_number}: ${floor}/ includes from ${target}/, a floor above it: ${line}")
        math(EXPR faults "${faults} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the floors (bottom up: ${VEK_FLOORS})")
endif()
message("Every include points down the floors: ${VEK_FLOORS}")
