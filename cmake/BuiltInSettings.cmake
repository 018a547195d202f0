# The values CreateApi uses when the host passes no configuration. They are build
# settings: the placeholders below have the right form and point nowhere.
set(OQ_BUILTIN_ASSISTANT_API_URL "https://assistant.invalid" CACHE STRING "Built-in base URL of the assistant service")
set(OQ_BUILTIN_ACCOUNT_API_URL   "https://account.invalid"   CACHE STRING "Built-in base URL of the account service")
set(OQ_BUILTIN_SIGN_IN_URL       "https://signin.invalid"    CACHE STRING "Built-in base URL of the sign-in service")
set(OQ_BUILTIN_CLIENT_ID         "0000000000000000000000000a" CACHE STRING "Built-in OAuth client identifier (26 lower-case letters and digits)")
set(OQ_BUILTIN_ENVIRONMENT       "production"                CACHE STRING "Built-in environment name")

# Web pages the library points the user's browser at. "My Account" opens the account
# page. The browser's sign-in result page shows an icon and a logo: empty addresses put
# the library's own logo inline, so that the page needs no network.
set(OQ_BUILTIN_ACCOUNT_PAGE_URL      "https://account.invalid/" CACHE STRING "Built-in address of the account web page")
set(OQ_BUILTIN_RESULT_PAGE_ICON_URL  ""                         CACHE STRING "Address of the sign-in result page's icon (empty: inline logo)")
set(OQ_BUILTIN_RESULT_PAGE_LOGO_URL  ""                         CACHE STRING "Address of the sign-in result page's logo (empty: inline logo)")
