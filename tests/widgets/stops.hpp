// Exit statuses of the error stop (the language's error numbers), as the
// widget tests expect them.
#pragma once

inline constexpr int illegal_function_call = 5;
inline constexpr int file_not_found = 53;
inline constexpr int input_past_end = 62;
inline constexpr int path_access_error = 75;
inline constexpr int path_not_found = 76;
