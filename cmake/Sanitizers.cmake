# KP_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# KP_SANITIZE=thread with ThreadSanitizer. Applied to every target of the tree.
#
# A sanitizer tree is optimised lightly (-O1, as the sanitizers' own authors advise) and keeps line
# tables only (-g1): its tests run faster than unoptimised, every report still names
# file and line, and the tree compiles and links faster than with full debug information.
# Assertions stay on (the tree is configured as Debug).
if(KP_SANITIZE)
  add_compile_options(-O1 -g1)
endif()
if(KP_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(KP_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(KP_SANITIZE)
  message(FATAL_ERROR "KP_SANITIZE must be address or thread, not '${KP_SANITIZE}'")
endif()
