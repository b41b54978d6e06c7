// Keeps the client library non-empty.
namespace client::model { int model_anchor = 0; }
