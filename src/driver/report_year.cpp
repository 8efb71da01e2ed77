// The annual part of the printed report: yearly tabulation, plant characteristics,
// design-point and annual efficiencies, and the plant summary.
#include <limits>

#include "driver/accounting.h"
#include "driver/report.h"
#include "io/format.h"

namespace albedra {

namespace {

// A ratio whose denominator is 0 is not a number, whatever the numerator.
double ratio(double num, double den) {
  return den == 0.0 ? std::numeric_limits<double>::quiet_NaN() : num / den;
}

void yearly_tabulation(SimState& S, Io& io) {
  const Totals& t = S.tot;
  const ReceiverState& r = S.rcv;
  WRITE(io.PRT, "'1'");
  WRITE(io.PRT, "' ', 20A4", A4(S.run.TITLE));
  WRITE(io.PRT, "' ', 19X, 'YEARLY TABULATION', ' DAYS  1 TO', I4, /, /", S.inp.NDAL);

  WRITE(io.PRT,
        "' YEARLY PARASITICS - BALANCE OF PLANT  =', F15.2, 5X, 'MWH', ' (YBOPPAR)', /, /, "
        "' YEARLY PARASITICS - TURBINE PLANT     =', F15.2, 5X, 'MWH', ' (YTPPAR)', /, /, "
        "' YEARLY PARASITICS - SOLAR PLANT       =', F15.2, 5X, 'MWH', ' (YSPPAR)', /, /, "
        "' YEARLY PARASITICS - PM SHUTDOWN       =', F15.2, 5X, 'MWH', ' (YPMPAR)', /, /, "
        "' YEARLY PARASITICS -    SHUTDOWN       =', F15.2, 5X, 'MWH', ' (YSDPAR)', /, /, "
        "' YEARLY ENERGY TO COL. FLD.            =', F15.2, 5X, 'MWH(TH)', ' (YDNI)', /, /, "
        "' YEARLY ENERGY TO RECEIVER             =', F15.2, 5X, 'MWH(TH)', ' (YPTR)', /, /, "
        "' YEARLY ENERGY TO WORKING FLUID        =', F15.2, 5X, 'MWH(TH)', ' (YPTWF)', /, /, "
        "' YEARLY ENERGY IN WORKING FLUID        =', F15.2, 5X, 'MWH(TH)', ' (YPWF)', /, /, "
        "' YEARLY ENERGY TO STORAGE              =', F15.2, 5X, 'MWH(TH)', ' (YPTS)', /, /, "
        "' YEARLY ENERGY TO TURBINE FROM STORAGE =', F15.2, 5X, 'MWH(TH)', ' (YPFS)', /, /, "
        "' YEARLY ENERGY TO TURBINE (PTT)        =', F15.2, 5X, 'MWH(TH)', ' (YPTT)', /, /, "
        "' YEARLY SURPLUS ENERGY TO RECEIVER     =', F15.2, 5X, 'MWH(TH)', ' (YSPTR)', /, /",
        t.YBOPPAR, t.YTPPAR, t.YSPPAR, t.YPMPAR, t.YSDPAR, t.YDNI, t.YPTR, t.YPTWF, t.YPWF,
        t.YPTS, t.YPFS, t.YPTT, t.YSPTR);
  WRITE(io.PRT,
        "' YEARLY SURPLUS ENERGY TO STRG AT RCVR =', F15.2, 5X, 'MWH(TH)', ' (YSUPTR)', /, /, "
        "' YEARLY SURPLUS ENERGY TO STRG AT STRG =', F15.2, 5X, 'MWH(TH)', ' (YSPTS)', /, /, "
        "' YEARLY RECEIVER MINIMUM FLOW LOSSES   =', F15.2, 5X, 'MWH(TH)', ' (YPLRMF)', /, /, "
        "' YEARLY RECEIVER START TIME            =', F15.2, 5X, 'HOURS', ' (YSTIME)', /, /, "
        "' YEARLY WEATHER RECEIVER DOWN TIME     =', F15.2, 5X, 'HOURS', ' (YWTIME)', /, /, "
        "' YEARLY FORCED OUTAGE DOWN TIME        =', F15.2, 5X, 'HOURS', ' (YFORC)', /, /, "
        "' YEARLY SCHEDULED OUTAGE DOWN TIME     =', F15.2, 5X, 'HOURS', ' (YSCHED)', /",
        t.YSUPTR, t.YSPTS, t.YPLRMF, t.YSTIME, t.YWTIME, t.YFORC, t.YSCHED);
  WRITE(io.PRT,
        "' YEARLY ENERGY LOSS DUE TO OUTAGE TIME =', F15.2, 5X, 'MWH(TH)', ' (YEOUTAGE)', /, /, "
        "' STRT1 = ', I3, 4X, ' STRT2 = ', I3, 4X, ' STRT3 = ', I3, 4X, ' STRT4 = ', I3, "
        "' (IBEGIN1,2,3,4)', /, /, "
        "' NUMBER OF DAYS RECEIVER DID NOT OPERATE     = ', I4, ' (INOP)', /, /, "
        "' NUMBER OF DAYS RECEIVER HAD MULTIPLE STARTS = ', I4, ' (IMULTI)', /, /, "
        "' STARTUP ENERGIES: RECEIVER = ', F10.2, 4X, 'CHARGING = ', F10.2, "
        "'(YRSTRT, YCSTRT)', /, /, "
        "'                 EXTRACTION = ', F10.2, 4X, 'TURBINE  = ', F10.2, "
        "'(YESTRT, YTSTRT)', /, /, "
        "' TURBINE STARTS = ', I4, 4X, ' TURB STARTS COMPLETED = ', I4, /, /",
        t.YEOUTAGE, r.IBEGIN1, r.IBEGIN2, r.IBEGIN3, r.IBEGIN4, t.INOP, t.IMULTI, t.YRSTRT,
        t.YCSTRT, t.YESTRT, t.YTSTRT, S.trb.NTSTRT, S.trb.NTSTCM);
  WRITE(io.PRT,
        "' YEARLY GROSS ELECTRICITY FROM TURBINE =', F15.2, 5X, 'MWH', ' (YGPFT)', /, /, "
        "' YEARLY NET ELECTRICITY FROM TURBINE   =', F15.2, 5X, 'MWH', ' (YPFT)', /, /, "
        "' YEARLY PARASITICS FURNISHED PLANT     =', F15.2, 5X, 'MWH(E) ', ' (YPARN)', /, /, "
        "' YEARLY THERM TO ELEC CONVERSION LOSS  =', F15.2, 5X, 'MWH(E) ', ' (YRANKLOS)', /, /",
        t.YGPFT, t.YPFT, t.YPARN, t.YRANKLOS);
  WRITE(io.PRT,
        "'  YEARLY HOURS OF TURBINE RATED AND DERATED OPERATION', F10.2, ',', F10.2, "
        "' HOURS (YRTRHR, YDTRHR)', /, /, "
        "'  YEARLY HOURS OF RECEIVER OPERATION =            ', F10.2, ' HOURS (YRCVHR)', /, "
        "' YEARLY ENERGY LOST TO FIELD OPERATION LIMITS  =  ', F10.2, ' MWH (YPWRLS)', /, /",
        t.YRTRHR, t.YDTRHR, t.YRCVHR, t.YPWRLS);

  WRITE(io.PRT, "' STORAGE REACHED ', F6.2, '% OF CAPACITY'",
        ratio(D(t.ESPEAK) * 100.0_r, S.inp.EMAX));
  if (S.inp.IFILL == 1) {
    LIST(io.PRT, " TOTAL HOLD THERMAL LOSSES=", t.THLDH,
         " MWHR (ENERGY RETURNED TO RCVR FROM STORAGE");
    LIST(io.PRT, "  TOTAL RECEIVER HOLD TIME=", t.THLDT, " HRS");
  }
  WRITE(io.PRT,
        "' ANNUAL ENERGY TO STOW/UNSTOW FIELD ', F15.3, ' MWHRS', /, "
        "' ANNUAL ENERGY FOR COLD SALT PUMP ', F15.3, ' MWHRS', /, "
        "' ANNUAL ENERGY FOR HOT SALT PUMP ', F15.3, ' MWHRS', /, "
        "' ANNUAL ENERGY FOR DRY COOLING OP', F15.3, ' MWHARS'",
        t.YSTOW, t.YCPUMP, t.YHPUMP, t.YDRYC);
  LIST(io.PRT, " yearly incident insolation (MWh/sq m)", t.YIRR);
}

void characteristics(SimState& S, Io& io, const DesignParasitics& dp) {
  const Inputs& in = S.inp;
  WRITE(io.PRT, "'1'");
  WRITE(io.PRT, "' ', 20A4", A4(S.run.TITLE));
  WRITE(io.PRT, "/, /");
  WRITE(io.PRT, "'     PLANT CHARACTERISTICS:     '");
  WRITE(io.PRT,
        "/, /, 10X, ' MAXIMUM POWER TO TURBINE = ', F10.2, ' MWT', /, "
        "10X, ' GROSS ELECTRIC POWER     = ', F10.2, ' MWE', /, "
        "10X, ' MAXIMUM POWER TO STORAGE = ', F10.2, ' MWT', /, "
        "10X, ' FIELD EFFICIENCY         = ', F11.5, ' ON DAY ', I3, /, "
        "10X, ' RECEIVER EFFICIENCY      = ', F11.5, /, "
        "10X, ' MAX RECEIVER OUTPUT      = ', F10.2, ' MWT', /, "
        "10X, ' STORAGE CAPACITY         = ', F10.2, ' MWhr', /, "
        "10X, ' TOTAL FIELD SIZE         = ', F10.2, ' SQ M.', /, "
        "10X, ' TURBINE NET POWER        = ', F10.2, ' MWE', /",
        in.TPFSL, S.run.GPDES, in.PTSMAX, S.fld.EFMAX, S.fld.IDEFMX, S.run.EFRDP, in.RS,
        in.EMAX, in.FS, dp.TNETP);
  WRITE(io.PRT, "/, /");
}

void efficiency_table(Io& io, const Efficiencies& e) {
  WRITE(io.PRT,
        "/, 15X, 'DESIGN POINT EFF.     ANNUAL EFF.', /, /, /, "
        "' FIELD            ', F10.5, 10X, F10.5, /, /, "
        "' RECEIVER         ', F10.5, 10X, F10.5, /, /, "
        "' PIPING           ', F10.5, 10X, F10.5, /, /, "
        "' THERMAL STORAGE     N/A              ', F10.5, /, /, "
        "' EPGS             ', F10.5, 10X, F10.5, /, /, "
        "' OVERALL             N/A              ', F10.5, /, /",
        e.d_field, e.field, e.d_receiver, e.receiver, e.d_piping, e.piping, e.storage,
        e.d_epgs, e.epgs, e.overall);
}

SummaryBoxes summary_boxes(const SimState& S, const Efficiencies& e) {
  const Totals& t = S.tot;
  const Inputs& in = S.inp;
  SummaryBoxes b;
  b.total = R(D(t.YEOUTAGE) + t.YDNI);
  b.avail = R(1.0_r - ratio(t.YEOUTAGE, D(t.YEOUTAGE) + t.YDNI));
  b.fnorefl = R(ratio(e.field, in.RFLCTY));
  b.refloss = R((1.0_r - in.RFLCTY) * t.YDNI);
  b.geoloss = R((1.0_r - b.fnorefl) * (D(t.YDNI) - b.refloss));
  b.redirected = R((D(t.YDNI) - b.refloss) - b.geoloss);
  b.defocus = R(ratio(D(e.sent) - t.YSUPTR, e.sent));
  b.incident = R(D(b.redirected) - t.YSUPTR);
  b.absloss = R((1.0_r - in.EPS) * t.YPTR);
  b.thermloss = R(((D(t.YPTR) - b.absloss) - t.YRSTRT) - t.YPTWF);
  b.pipeloss = R(D(t.YPTWF) - t.YPWF);
  b.chain = R(ratio(t.YPFT, t.YGPFT) *
              (D(b.fnorefl) * b.avail * in.RFLCTY * b.defocus * e.receiver * e.piping *
               e.storage * e.epgs));
  b.net_ratio = ratio(t.YPFT, t.YGPFT);
  b.overall = ratio(t.YPFT, D(t.YEOUTAGE) + t.YDNI);
  return b;
}

void plant_summary(SimState& S, Io& io, const Efficiencies& e, const SummaryBoxes& b) {
  const Totals& t = S.tot;
  const Inputs& in = S.inp;
  const float total = b.total, avail = b.avail, fnorefl = b.fnorefl, refloss = b.refloss,
              geoloss = b.geoloss, redirected = b.redirected, defocus = b.defocus,
              incident = b.incident, absloss = b.absloss, thermloss = b.thermloss,
              pipeloss = b.pipeloss, chain = b.chain;

  WRITE(io.PRT, "'1', 20A4", A4(S.run.TITLE));
  WRITE(io.PRT,
        "/, 7X, 'PLANT SUMMARY - DAYS 1 TO ', I3, ' YEAR ', I4, /, /, "
        "'     EFFICIENCY        (MWHRS)           ENERGY LOSSES ', /, "
        "12X, ' I-------------------------I   (MWHRS)', /, "
        "12X, ' I     TOTAL INSOLATION    I', /, "
        "12X, ' I       ', F10.2, '        I', /, "
        "12X, ' I-------------------------I', /, 26X, 'V'",
        in.NDAL, S.run.IYEAR, total);
  WRITE(io.PRT,
        "12X, ' I-------------------------I OUTAGE LOSSES', /, "
        "7X, F5.3, ' I     AVAILABLE ENERGY    I ', F10.2, ' (YEOUTAGE)', /, "
        "12X, ' I       ', F10.2, '        I', /, "
        "12X, ' I-------------------------I', /, 26X, 'V'",
        avail, t.YEOUTAGE, t.YDNI);
  WRITE(io.PRT,
        "12X, ' I-------------------------I FIELD LOSSES', /, "
        "7X, F5.3, ' I    REDIRECTED ENERGY    I ', F10.2, ' REFLECTIVITY LOSS', /, "
        "7X, F5.3, ' I       ', F10.2, '        I ', F10.2, ' COSINE, SHADOWING, BLOCKING,', /, "
        "12X, ' I-------------------------I              SPILLAGE, TRANSMISION "
        "(AND OPERATION LIMITS=', F7.2, ')', /, 26X, 'V'",
        in.RFLCTY, refloss, fnorefl, redirected, geoloss, t.YPWRLS);
  WRITE(io.PRT,
        "12X, ' I-------------------------I STORAGE FULL OR  CHARGING HX IN STARTUP', /, "
        "7X, F5.3, ' I  RCVR INCIDENT ENERGY   I ', F10.2, ' DEFOCUS HELIOSTATS (YSUPTR)', /, "
        "12X, ' I       ', F10.2, '        I', /, "
        "12X, ' I-------------------------I', /, 26X, 'V'",
        defocus, t.YSUPTR, incident);
  WRITE(io.PRT,
        "12X, ' I-------------------------I RECEIVER LOSSES', /, "
        "12X, ' I        RECEIVER         I ', F10.2, ' RCVR MIN FLOW (YPLRMF)', /, "
        "12X, ' I     ABSORBED ENERGY     I ', F10.2, "
        "' SURPLUS ENERGY TO  RCVR (PTR TOO BIG) DEFOCUS HELIOSTATS (YSPTR)', /, "
        "7X, F5.3, ' I                         I ', F10.2, ' ABSORPTANCE', /, "
        "12X, ' I       ', F10.2, '        I ', F10.2, "
        "' THERMAL LOSS (RADIATION AND CONVECTION)', /, "
        "12X, ' I-------------------------I ', F10.2, ' RCVR STARTUP (YRSTRT)', /, 26X, 'V'",
        t.YPLRMF, t.YSPTR, e.receiver, absloss, t.YPTWF, thermloss, t.YRSTRT);
  WRITE(io.PRT,
        "12X, ' I-------------------------I PIPING LOSSES', /, "
        "7X, F5.3, ' I    ENERGY TO STORAGE    I ', F10.2, /, "
        "12X, ' I       ', F10.2, '        I', /, "
        "12X, ' I-------------------------I', /, 26X, 'V'",
        e.piping, pipeloss, t.YPWF);
  WRITE(io.PRT,
        "12X, ' I-------------------------I STORAGE LOSSES', /, "
        "12X, ' I                         I ', F10.2, ' CHARGING HX START (YCSTRT)', /, "
        "12X, ' I        ENERGY TO        I ', F10.2, ' LOSS FROM CHARGING HX (YTPLDC)', /, "
        "7X, F5.3, ' I         TURBINE*        I ', F10.2, ' TANK LOSS (YTNKLOS)', /, "
        "12X, ' I       ', F10.2, '        I ', F10.2, ' STEAM GENERATOR STARTUP (YESTRT)', /, "
        "12X, ' I-------------------------I ', F10.2, ' LOSS FROM STEAM GEN (YTPLDD)', /, "
        "26X, 'V', 16X, '*', F8.2, ' MWHRS IN STORAGE AT END OF DAY ', I3, /, 26X, 'V'",
        t.YCSTRT, t.YTPLDC, e.storage, t.YTNKLOS, t.YPFS, t.YESTRT, t.YTPLDD, S.stg.ES,
        in.NDAL);
  WRITE(io.PRT,
        "12X, ' I-------------------------I EPGS LOSSES', /, "
        "7X, F5.3, ' I      GROSS ENERGY       I ', F10.2, ' TURBINE SYNC LOSS (YTSTRT)', /, "
        "12X, ' I       ', F10.2, '        I ', F10.2, ' RANKINE LOSS (APPROX)', /, "
        "12X, ' I-------------------------I', /, 26X, 'V'",
        e.epgs, t.YTSTRT, t.YGPFT, t.YRANKLOS);
  WRITE(io.PRT,
        "12X, ' I-------------------------I AUXILIARY ENERGY', /, "
        "12X, ' I       NET ENERGY        I ', F10.2, ' BALANCE OF PLANT (YBOPPAR)', /, "
        "7X, F5.3, ' I         OUTPUT          I ', F10.2, ' TURBINE PLANT (YTPPAR)', /, "
        "12X, ' I                         I ', F10.2, ' SOLAR PLANT (YSPPAR)', /, "
        "12X, ' I       ', F10.2, ' MWHe   I ', F10.2, ' OVERNIGHT  (YPMPAR)', /, "
        "12X, ' I-------------------------I ', F10.2, ' SHUTDOWN (YSDPAR)', /, "
        "7X, F5.3, 28X, '(', F10.2, ' TOTAL AUX ENERGY (YPARN))', /",
        t.YBOPPAR, ratio(t.YPFT, t.YGPFT), t.YTPPAR, t.YSPPAR, t.YPFT, t.YPMPAR, t.YSDPAR,
        chain, t.YPARN);
  WRITE(io.PRT,
        "7X, F5.3, ' OVERALL PLANT EFFICIENCY (TOTAL NET ELECTRICITY/TOTAL DNI ON FIELD)'",
        ratio(t.YPFT, D(t.YEOUTAGE) + t.YDNI));
}

}  // namespace

AnnualValues annual_report(SimState& S, Io& io) {
  yearly_tabulation(S, io);
  const DesignParasitics dp = design_parasitics(S);
  characteristics(S, io, dp);
  // from here on the hold losses are out of the working-fluid and storage totals
  if (S.inp.IFILL == 1) {
    LIST(io.PRT,
         " ALL OF THE FOLLOWING CALUCLATIONS HAVE BEEN CORRECTED FOR RCVR HOLD "
         "LOSSES--THOSE ABOVE HAVE NOT");
    hold_correction(S);
  }
  const Efficiencies e = efficiencies(S, io);
  efficiency_table(io, e);
  const SummaryBoxes b = summary_boxes(S, e);
  plant_summary(S, io, e, b);
  return AnnualValues{dp, e, b};
}

}  // namespace albedra
