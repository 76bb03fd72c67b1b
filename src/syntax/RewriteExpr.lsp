// The rewrite rules of calculation rules: a list of [pattern replacement] pairs; a name that begins with '_'
// matches any sub-expression.
(
    // value(v, u): the value converted to the unit
    [(value _v _u)(convert _v _u)]
        // scalesum(a, t): a scaled so that its sum is t
        [(scalesum _a _t)(mul _a(div _t(sum _a)))]
        // a small integer power of data is the product
        [(pow _x(UInt32 2))(mul _x _x)][(pow _x(UInt32 3))(mul(mul _x _x) _x)]
        [(pow _x(UInt32 4))(mul(mul(mul _x _x) _x) _x)])
