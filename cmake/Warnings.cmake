# One warning level for every target of the project.
add_library(corvane_warnings INTERFACE)
target_compile_options(corvane_warnings INTERFACE -Wall -Wextra -Wpedantic)
# Calibrations are "multiply, then add" in double precision; a fused multiply-add would
# round once instead of twice and change the last bit of recorded values.
add_library(corvane_fp INTERFACE)
target_compile_options(corvane_fp INTERFACE -ffp-contract=off)
