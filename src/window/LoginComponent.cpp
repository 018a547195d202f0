#include "window/LoginComponent.h"

namespace oq
{

LoginComponent::LoginComponent (Auth&) {}

} // namespace oq
