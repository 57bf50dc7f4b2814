# The tests built for Windows and run under Wine (scripts/essai-windows.sh):
# the engine, the processor, the analysis, the Auto action and the link,
# through the same test sources as on Linux, less what tests the command line
# or Linux itself. Debian ships googletest as sources: built here with the
# same compiler.
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_property(DIRECTORY /usr/src/googletest APPEND PROPERTY COMPILE_OPTIONS -w)

add_executable(velourin_tests
  main.cpp
  Allocations.cpp
  engine/FFTReelleTest.cpp
  processor/ProcesseurTest.cpp
  engine/MoteurTest.cpp
  engine/BruitTest.cpp
  engine/SuiviRapideTest.cpp
  engine/GainTest.cpp
  engine/RonflementTest.cpp
  engine/SortieTest.cpp
  processor/ConcurrenceTest.cpp
  engine/RequetesTest.cpp
  processor/ChangementsTest.cpp
  engine/QualiteTest.cpp
  analysis/AnalyseTest.cpp
  autosetting/AutoTest.cpp
  autosetting/AutoReglageTest.cpp
  autosetting/EcouteChefTest.cpp
  processor/EtatTest.cpp
  look/AspectTest.cpp
  link/LienTest.cpp
  link/MembreTest.cpp
  processor/FilMesuresTest.cpp)
target_link_libraries(velourin_tests PRIVATE velourin_outils gtest)
target_compile_options(velourin_tests PRIVATE ${VELOURIN_ERREURS})
target_compile_definitions(velourin_tests PRIVATE VELOURIN_RACINE="${CMAKE_SOURCE_DIR}")

# The host harness, loading the Windows VST3 as a Windows DAW does.
if(VELOURIN_HARNAIS AND VELOURIN_PLUGINS)
  add_subdirectory(hote)
endif()

# The engine's output on a file, compared with the Linux build's.
add_executable(velourin_sortie_essai main-sortie.cpp)
target_link_libraries(velourin_sortie_essai PRIVATE velourin_outils)
target_compile_options(velourin_sortie_essai PRIVATE ${VELOURIN_ERREURS})
