# What the size-first window program leaves out of the C++ runtime that Windows programs link
# statically; included by the top-level CMakeLists.txt for the target vesperine.
#
# Nothing in the window program catches an exception: whatever it would throw ends in
# std::terminate, which aborts. Two pieces of libstdc++ serve only that end, and their entry
# points are defined as abort, so that the linker takes neither from the library:
# - the verbose terminate handler, which writes the exception's type to the standard error (a
#   window program has none) and brings in the C++ demangler: about 70 KB;
# - the helpers that throw the standard exceptions for the library's templates and its mutex
#   (std::__throw_length_error and the rest of functexcept.o, std::__throw_system_error), which
#   bring in the exception classes, their strings and std::random_device: about 65 KB.
# A catch added to the window program would not see those exceptions: the program would abort
# where it now terminates.
set(VESPERINE_ABORT_INSTEAD
  _ZN9__gnu_cxx27__verbose_terminate_handlerEv  # __gnu_cxx::__verbose_terminate_handler()
  _ZSt16__throw_bad_castv
  _ZSt17__throw_bad_allocv
  _ZSt18__throw_bad_typeidv
  _ZSt19__throw_logic_errorPKc
  _ZSt19__throw_range_errorPKc
  _ZSt20__throw_domain_errorPKc
  _ZSt20__throw_length_errorPKc
  _ZSt20__throw_out_of_rangePKc
  _ZSt20__throw_system_errori
  _ZSt21__throw_bad_exceptionv
  _ZSt21__throw_runtime_errorPKc
  _ZSt22__throw_overflow_errorPKc
  _ZSt23__throw_underflow_errorPKc
  _ZSt24__throw_invalid_argumentPKc
  _ZSt24__throw_out_of_range_fmtPKcz
  _ZSt28__throw_bad_array_new_lengthv)
foreach(symbol ${VESPERINE_ABORT_INSTEAD})
  target_link_options(vesperine PRIVATE "-Wl,--defsym=${symbol}=abort")
endforeach()
