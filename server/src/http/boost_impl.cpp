// The one translation unit that compiles Boost.Asio, Beast, JSON and URL. Everything else includes only
// their headers (BOOST_*_SEPARATE_COMPILATION), which keeps rebuilds on two cores tolerable.
#include <boost/asio/impl/src.hpp>
#include <boost/beast/src.hpp>
#include <boost/json/src.hpp>
#include <boost/url/src.hpp>
