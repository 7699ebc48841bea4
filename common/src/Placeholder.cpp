// placeholder until the first class family lands
namespace common {}
