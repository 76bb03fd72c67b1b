# Shared build rules: one shared library per folder of src/, one test program per folder of tests/.

set(KEL_WARNINGS -Wall -Wextra -Werror)
set(KEL_OPTIMISE $<$<CONFIG:Release>:-O3> -fno-trapping-math -ffp-contract=off)

if(KEL_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

find_program(KEL_MOLD mold)
if(KEL_MOLD)
    add_link_options(-fuse-ld=mold)
endif()

# kel_library(<target> <folder below src/> DEPENDS <libraries>...)
# Sources are globbed, so that parallel work on one library never collides in a CMake file.
function(kel_library target folder)
    cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_library(${target} SHARED ${sources})
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src> $<INSTALL_INTERFACE:include>)
    target_compile_options(${target} PRIVATE ${KEL_WARNINGS} ${KEL_OPTIMISE})
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
    install(TARGETS ${target} LIBRARY DESTINATION lib)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder}/api/ DESTINATION include/${folder} OPTIONAL
            FILES_MATCHING PATTERN "*.h")
    kel_tests(${target} ${folder})
endfunction()

# One GoogleTest program per library, from tests/<folder>/.
function(kel_tests target folder)
    if(NOT KEL_TESTS)
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(test_target test_${target})
    add_executable(${test_target} ${sources})
    set_target_properties(${test_target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set_target_properties(${test_target} PROPERTIES BUILD_RPATH "${KEL_BIN_DIR}")
    target_include_directories(${test_target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${test_target} PRIVATE ${KEL_WARNINGS})
    target_link_libraries(${test_target} PRIVATE ${target} GTest::gtest GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${test_target} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests
                         PROPERTIES ENVIRONMENT "KEL_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
