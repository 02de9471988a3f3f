-- Results that depend on how Lua was built and on the C library under it:
-- number formatting, integer and float arithmetic, the string library.
-- The Windows build must give what the Linux agsfx's Lua gives. (Only the
-- sign of a NaN is left out: x86 Linux makes 0/0 negative, Windows does not.)
local out = {}
local function put(...)
  local parts = table.pack(...)
  for i = 1, parts.n do parts[i] = tostring(parts[i]) end
  out[#out + 1] = table.concat(parts, " ")
end

put(_VERSION, math.type(1), math.type(1.0), math.maxinteger, math.mininteger)
put(math.pi, -0.0, 1 / 0, -1 / 0, 0 / 0 ~= 0 / 0, 2 ^ 53, 1e300 * 1e10, 3.0, 1e15, 1e16, 0.1 + 0.2)
put(7 // 2, -7 // 2, 7 % -3, -7 % 3, 7.5 // 2, -7.5 % 2, math.maxinteger + 1 == math.mininteger, 1 << 63, -1 >> 1)
put(string.format("%.17g|%5.2f|%e|%g|%a|%x|%5s|%-5d|%q", math.pi, 2.345, 12345.678, 1e-5, 1.0, 255, "ab", 42, 1 / 3))
put(string.format("%d|%i|%u", math.mininteger, -3, 3), string.format("%.3f", 1 / 0), (string.format("%g", 0 / 0):gsub("-", "")))
put(math.tointeger(3.0), math.tointeger(3.5), math.floor(-2.5), math.ceil(-2.5), math.fmod(-7, 3), math.abs(math.mininteger))
put(math.sin(1), math.cos(1), math.exp(1), math.log(10), math.log(8, 2), math.sqrt(2), math.atan(1, -1))
put(tonumber("0x10"), tonumber("1e2"), tonumber("  12  "), tonumber("z", 36), tonumber("1e"), 10 == "10", "10" + 1)
put(utf8.char(72, 228, 8364), #utf8.char(8364), utf8.len("häll€"), ("%q"):format("a\0b\n"))
put(string.pack("<i4d", -2, 0.5):byte(1, -1))
put(("hello world"):gsub("o", "0"), ("x=1, y=22"):match("y=(%d+)"), ("abc"):rep(3, "-"), ("%5.1s|"):format("xyz"))
local t = {}
for i = 1, 10 do t[i] = (i * 7919) % 31 end
table.sort(t, function(a, b) return a > b end)
put(table.concat(t, ","), select("#", table.unpack({1, nil, 3}, 1, 3)), next({}))
put((pcall(error, {code = 1})), select(2, pcall(error, "boom", 0)), coroutine.isyieldable())
local co = coroutine.wrap(function(a) local b = coroutine.yield(a + 1) return b * 2 end)
put(co(1), co(10), string.rep("=", 3), os.time({year = 2000, month = 1, day = 1, hour = 12}) ~= nil)
return table.concat(out, "\n") .. "\n"
