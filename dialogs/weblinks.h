#pragma once

// The maker's web pages. Fixed addresses: nothing from outside ever chooses what is opened.

inline constexpr char kMakerHomePage[] = "https://www.brunvelt.example/";
inline constexpr char kProductPage[] = "https://www.brunvelt.example/brunvelt/";
