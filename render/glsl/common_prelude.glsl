
const float PI = 3.14159265359;
const float TAU = 6.28318530718;
