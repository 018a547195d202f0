# The values CreateApi uses when the host passes no configuration. They are build
# settings: the placeholders below have the right form and point nowhere.
set(OQ_BUILTIN_ASSISTANT_API_URL "https://assistant.invalid" CACHE STRING "Built-in base URL of the assistant service")
set(OQ_BUILTIN_ACCOUNT_API_URL   "https://account.invalid"   CACHE STRING "Built-in base URL of the account service")
set(OQ_BUILTIN_SIGN_IN_URL       "https://signin.invalid"    CACHE STRING "Built-in base URL of the sign-in service")
set(OQ_BUILTIN_CLIENT_ID         "0000000000000000000000000a" CACHE STRING "Built-in OAuth client identifier (26 lower-case letters and digits)")
set(OQ_BUILTIN_ENVIRONMENT       "production"                CACHE STRING "Built-in environment name")
