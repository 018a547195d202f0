# OQ_SANITIZE: "" (none), "address" (AddressSanitizer with UBSan) or "thread".
set(OQ_SANITIZE "" CACHE STRING "Sanitizer build: empty, address or thread")

if(OQ_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(OQ_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT OQ_SANITIZE STREQUAL "")
    message(FATAL_ERROR "OQ_SANITIZE must be empty, address or thread")
endif()
