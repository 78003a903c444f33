/*
 * Pairs the terminal's English interface texts with their Norwegian ones in a single constant
 * table and offers that table in two forms. One function hands out the rows themselves, in table
 * order and without converting anything; the other decodes them on first use into a map from
 * English to Norwegian that then lives as long as the program. Both read the same rows, so a new
 * or changed entry reaches both without further edits. The English text is itself the key, so
 * rewording a text on a screen means rewording its key here too, character for character.
 */
#include "core/catalogue_nb.h"

namespace {

// Keys keep every character of the English text: capitals, punctuation, the separators
// "·", "—", "…", "›" and runs of blanks. Values hold exactly the key's placeholders.
// Entries are grouped by the screen or table the texts come from; a text that several
// screens show is one entry, under the first group that uses it.
constexpr CatalogueEntry STRINGS[] = {
    // Category names, in registry order
    {"CHARTING", "DIAGRAM"},
    {"COMPANY", "SELSKAP"},
    {"ESTIMATES & EARNINGS", "ESTIMATER OG RESULTATER"},
    {"MARKETS & INDICES", "MARKEDER OG INDEKSER"},
    {"MACRO & RATES", "MAKRO OG RENTER"},
    {"CREDIT", "KREDITT"},
    {"FX & COMMODITIES", "VALUTA OG RÅVARER"},
    {"OPTIONS & VOLATILITY", "OPSJONER OG VOLATILITET"},
    {"NEWS & CALENDARS", "NYHETER OG KALENDERE"},
    {"PORTFOLIO", "PORTEFØLJE"},
    {"TOOLS", "VERKTØY"},
    {"WEATHER", "VÆR"},
    {"SYSTEM", "SYSTEM"},

    // Main-menu section headings
    {"MARKETS", "MARKEDER"},
    {"ECONOMICS & COUNTRIES", "ØKONOMI OG LAND"},
    {"RESEARCH & WORKFLOW", "ANALYSE OG ARBEIDSFLYT"},
    {"TERMINAL", "TERMINAL"},

    // Asset-class gate and menu hints
    {"{mnemonic}: not available for {kind}", "{mnemonic}: ikke tilgjengelig for {kind}"},
    {"indices", "indekser"},
    {"stocks", "aksjer"},
    {"{kind} securities", "{kind}-papirer"},
    {"awaiting data", "avventer data"},
    {"all {total} in {key} ›", "alle {total} i {key} ›"},

    // Function titles
    {"Security description", "Verdipapirbeskrivelse"},
    {"Price chart", "Kursdiagram"},
    {"Intraday chart", "Intradagdiagram"},
    {"Historical prices", "Historiske kurser"},
    {"Price comparison", "Kurssammenligning"},
    {"Total-return comparison", "Sammenligning av totalavkastning"},
    {"Spread / ratio chart", "Spread-/forholdsdiagram"},
    {"Correlation matrix", "Korrelasjonsmatrise"},
    {"Beta & regression", "Beta og regresjon"},
    {"Candlestick chart", "Lysestakediagram"},
    {"Intraday VWAP", "VWAP gjennom dagen"},
    {"Realized volatility", "Realisert volatilitet"},
    {"Graph fundamentals", "Nøkkeltall i diagram"},
    {"Seasonality", "Sesongmønster"},
    {"Financial analysis", "Regnskapsanalyse"},
    {"Relative valuation", "Relativ verdsettelse"},
    {"Dividend & split history", "Utbytte- og splitthistorikk"},
    {"Officers & board", "Ledelse og styre"},
    {"Top holders", "Største eiere"},
    {"Ownership structure", "Eierstruktur"},
    {"Insider transactions", "Innsidehandler"},
    {"Short interest", "Shortposisjoner"},
    {"Earnings vs consensus", "Resultat mot konsensus"},
    {"Estimates detail", "Estimater i detalj"},
    {"Estimate revision trends", "Trender i estimatrevisjoner"},
    {"Analyst ratings & targets", "Analytikeranbefalinger og kursmål"},
    {"Earnings season scorecard", "Resultatsesongen oppsummert"},
    {"Economic statistics", "Økonomisk statistikk"},
    {"Yield curves", "Rentekurver"},
    {"World bond monitor", "Globale statsobligasjoner"},
    {"Curve spread & butterfly workbench", "Arbeidsbenk for kurvespreader og butterflies"},
    {"Inflation breakevens", "Breakeven-inflasjon"},
    {"Financial conditions", "Finansielle forhold"},
    {"Inflation monitor", "Inflasjonsmonitor"},
    {"World economic monitor", "Global økonomimonitor"},
    {"Leading indicators", "Ledende indikatorer"},
    {"US recession dashboard", "Amerikansk resesjonsdashbord"},
    {"US labour dashboard", "Amerikansk arbeidsmarkedsdashbord"},
    {"US liquidity monitor", "Amerikansk likviditetsmonitor"},
    {"Taylor rule", "Taylor-regelen"},
    {"Economic workbench", "Økonomisk arbeidsbenk"},
    {"Norway house prices", "Boligpriser i Norge"},
    {"Norway construction costs", "Byggekostnader i Norge"},
    {"Norway construction activity", "Byggeaktivitet i Norge"},
    {"Norway housing credit", "Boligkreditt i Norge"},
    {"Norway kommune browser", "Kommuneoversikt for Norge"},
    {"Norway contractor costs", "Entreprenørkostnader i Norge"},
    {"Norway price per m²", "Kvadratmeterpris i Norge"},
    {"Money-market monitor", "Pengemarkedsmonitor"},
    {"Central-bank monitor", "Sentralbankmonitor"},
    {"Federal Reserve monitor", "Federal Reserve-monitor"},
    {"Economic forecasts", "Økonomiske prognoser"},
    {"Money-market rates board", "Oversikt over pengemarkedsrenter"},
    {"Forward curve", "Forwardkurve"},
    {"Corporate curve vs treasuries", "Foretakskurve mot statsrenter"},
    {"Sovereign ratings board", "Oversikt over statlige kredittvurderinger"},
    {"Sovereign credit spreads", "Statlige kredittspreader"},
    {"Issuer credit risk", "Utstederens kredittrisiko"},
    {"Bond search", "Obligasjonssøk"},
    {"Bond description & terms", "Obligasjonsbeskrivelse og vilkår"},
    {"Currency pairs & implied forwards", "Valutapar og implisitte forwardkurser"},
    {"Global commodities board", "Global råvareoversikt"},
    {"Commodity ranked returns", "Råvarer rangert etter avkastning"},
    {"Energy board", "Energioversikt"},
    {"Positioning board", "Posisjoneringsoversikt"},
    {"World currency returns", "Global valutaavkastning"},
    {"FX cross-rate matrix", "Krysskursmatrise for valuta"},
    {"FX forward calculator", "Valutaterminkalkulator"},
    {"FX carry & rate differentials", "Valuta-carry og rentedifferanser"},
    {"Real effective exchange rates", "Realeffektive valutakurser"},
    {"Intraday FX chart", "Intradagdiagram for valuta"},
    {"Option valuation calculator", "Opsjonskalkulator"},
    {"Volatility regime monitor", "Volatilitetsregimemonitor"},
    {"World equity indices", "Globale aksjeindekser"},
    {"Index members", "Indeksmedlemmer"},
    {"Index movers", "Indeksens største bevegelser"},
    {"Member ranked returns", "Medlemmer rangert etter avkastning"},
    {"Index P/E", "Indeksens P/E"},
    {"Index heatmap", "Varmekart for indeks"},
    {"Country overview", "Landoversikt"},
    {"Most active", "Mest omsatt"},
    {"Market breadth", "Markedsbredde"},
    {"Sectors by exchange", "Sektorer per børs"},
    {"News", "Nyheter"},
    {"Company news", "Selskapsnyheter"},
    {"News trend", "Nyhetstrend"},
    {"News topics", "Nyhetstemaer"},
    {"Today", "I dag"},
    {"Economic calendar", "Økonomisk kalender"},
    {"Earnings calendar", "Resultatkalender"},
    {"Corporate actions calendar", "Kalender for selskapshendelser"},
    {"IPO calendar", "Børsnoteringskalender"},
    {"Market holidays & hours", "Børsfridager og åpningstider"},
    {"Watchlist", "Watchlist"},
    {"Watchlist analytics", "Analyse av watchlister"},
    {"Portfolio monitor", "Porteføljemonitor"},
    {"Portfolio risk", "Porteføljerisiko"},
    {"Portfolio factor tilts", "Porteføljens faktortilt"},
    {"Portfolio income calendar", "Porteføljens inntektskalender"},
    {"Portfolio trades", "Porteføljehandler"},
    {"Screener", "Screener"},
    {"Operator — status / users / groups / usage / post", "Drift — status / brukere / grupper / bruk / post"},
    {"Group admin — members / seats / settings", "Gruppeadministrasjon — medlemmer / seter / innstillinger"},
    {"Your own usage — panels, symbols, streaks", "Din egen bruk — paneler, symboler, rekker"},
    {"Your data — what is stored, a copy, and erasure", "Dine data — hva som lagres, en kopi og sletting"},
    {"Your post — what this terminal sends you", "Din post — hva denne terminalen sender deg"},
    {"Provider burn analytics", "Analyse av leverandørforbruk"},
    {"Named workspace layouts", "Navngitte skrivebordsoppsett"},
    {"Terminal preferences — colours & type", "Terminalinnstillinger — farger og skrift"},
    {"Function reference & user guide", "Funksjonsoversikt og brukerveiledning"},
    {"Main menu", "Hovedmeny"},
    {"Alerts", "Varsler"},
    {"Research notes", "Analysenotater"},
    {"Custom composites", "Egendefinerte sammensetninger"},
    {"Equity backtests", "Backtester av aksjestrategier"},
    {"Relative rotation graph", "Relativ rotasjonsgraf"},
    {"Group ranked returns", "Grupper rangert etter avkastning"},
    {"World trends", "Globale trender"},
    {"Top news attention", "Mest omtalt i nyhetene"},
    {"News archive search", "Søk i nyhetsarkivet"},
    {"Economic surprises", "Økonomiske overraskelser"},
    {"Curve surface & history", "Kurveflate og historikk"},
    {"Capital structure", "Kapitalstruktur"},
    {"Dividend projection", "Utbyttefremskrivning"},
    {"Valuation in context", "Verdsettelse i sammenheng"},
    {"Cost of capital", "Kapitalkostnad"},
    {"Dividend discount model", "Utbyttediskonteringsmodell"},
    {"Earnings quality scorecard", "Resultatkvalitet i poeng"},
    {"Share count & buybacks", "Aksjeantall og tilbakekjøp"},
    {"Liquidity assessment", "Likviditetsvurdering"},
    {"Holder position history", "Eierposisjoner over tid"},
    {"Insider flow analytics", "Analyse av innsidehandler"},
    {"Filer portfolio (13F)", "Rapportørens portefølje (13F)"},
    {"Norwegian company (Brreg)", "Norsk selskap (Brreg)"},
    {"Norwegian ownership (Aksjonærregisteret)", "Norsk eierskap (Aksjonærregisteret)"},
    {"Cross-listing premium monitor", "Premie ved dobbeltnotering"},
    {"Company filings", "Selskapsmeldinger"},
    {"Weather", "Vær"},

    // Function descriptions (HELP shows them in the function table)
    {"Security description: company profile, classification, TTM valuation metrics. Indices and "
     "commodities get a summary card.",
     "Verdipapirbeskrivelse: selskapsprofil, klassifisering og verdsettelsesnøkkeltall for siste tolv "
     "måneder. Indekser og råvarer får et sammendragskort."},
    {"Price chart: daily bars with range buttons and selectable adjustment mode.",
     "Kursdiagram: daglige kurser med periodeknapper og valgfri justering."},
    {"Intraday chart: the session's bars at the size the exchange publishes, with the studies of GP. "
     "Stocks only. Example: AAPL GIP.",
     "Intradagdiagram: dagens kurser i den oppløsningen børsen publiserer, med studiene fra GP. Kun "
     "aksjer. Eksempel: AAPL GIP."},
    {"Historical prices: daily open, high, low, close and volume as a table, newest first, with a "
     "selectable adjustment mode. Ctrl+E exports it.",
     "Historiske kurser: daglig åpning, høy, lav, slutt og volum som tabell, nyeste først, med valgfri "
     "justering. Ctrl+E eksporterer den."},
    {"Multi-security comparison, each series rebased to 100 at the window start — split-adjusted price "
     "returns. Up to 6 series; add more from the panel. Example: AAPL COMP MSFT GSPC:INDX.",
     "Sammenligning av flere verdipapirer, hver serie rebasert til 100 ved periodens start — "
     "splittjustert kursavkastning. Opptil 6 serier; legg til flere fra panelet. Eksempel: AAPL COMP MSFT "
     "GSPC:INDX."},
    {"COMP with dividends reinvested (total-return adjustment) — the honest long-horizon comparison for "
     "dividend payers.",
     "COMP med reinvestert utbytte (justert for totalavkastning) — den ærlige sammenligningen over lang "
     "tid for selskaper som betaler utbytte."},
    {"Spread or ratio of two securities on their shared dates, with its mean and bands. Example: EQNR HS "
     "AKRBP.",
     "Spread eller forhold mellom to verdipapirer på felles datoer, med gjennomsnitt og bånd. Eksempel: "
     "EQNR HS AKRBP."},
    {"Return correlation matrix over a watchlist, the portfolio's positions, a name's peers or a typed "
     "list. Tinted grid with per-pair observation counts, the most and least correlated pairs, and a "
     "rolling chart for the pair you click. Example: MOWI CORR SALM DNB.",
     "Korrelasjonsmatrise for avkastning over en watchlist, porteføljens posisjoner, et selskaps "
     "sammenlignbare selskaper eller en skrevet liste. Farget rutenett med antall observasjoner per par, "
     "de mest og minst korrelerte parene, og et rullerende diagram for paret du klikker på. Eksempel: "
     "MOWI CORR SALM DNB."},
    {"Beta and regression of the name's daily returns against a benchmark index: slope, correlation, R² "
     "and a scatter of the paired returns. Example: DNB BETA.",
     "Beta og regresjon av selskapets daglige avkastning mot en referanseindeks: stigningstall, "
     "korrelasjon, R² og et spredningsplott av de parvise avkastningene. Eksempel: DNB BETA."},
    {"GP opened on candlesticks: daily open, high, low and close. The chart type chosen here is kept "
     "apart from the one chosen in GP.",
     "GP åpnet med lysestaker: daglig åpning, høy, lav og slutt. Diagramtypen som velges her, holdes "
     "adskilt fra den som velges i GP."},
    {"GIP opened with the session VWAP drawn: the typical price weighted by volume, restarting each "
     "session. The anchor button anchors a second VWAP at any bar.",
     "GIP åpnet med dagens VWAP tegnet inn: typisk kurs vektet med volum, som starter på nytt hver "
     "handelsdag. Ankerknappen forankrer en ny VWAP ved en valgfri stolpe."},
    {"Annualized realized volatility (rolling σ of daily log returns, split-adjusted). Window buttons "
     "stack: each checked window is its own series. Example: EQNR HVG 63.",
     "Annualisert realisert volatilitet (rullerende σ av daglig logaritmisk avkastning, splittjustert). "
     "Vindusknappene kan kombineres: hvert avkrysset vindu er en egen serie. Eksempel: EQNR HVG 63."},
    {"Graph fundamentals: the history of a stored metric (valuation ratios, margins, per-share figures) "
     "drawn against the price. Daily ratios step at fiscal period ends.",
     "Nøkkeltall i diagram: historikken til et lagret nøkkeltall (verdsettelsesmultipler, marginer, tall "
     "per aksje) tegnet mot kursen. Daglige multipler endres trinnvis ved regnskapsperiodenes slutt."},
    {"Seasonality: each year's path rebased at the start of the year on one calendar axis, with the "
     "average path of the years shown. Example: EQNR SEAG 10.",
     "Sesongmønster: hvert års kursbane rebasert ved årets start på én kalenderakse, med "
     "gjennomsnittsbanen for de viste årene. Eksempel: EQNR SEAG 10."},
    {"Financial analysis: income statement, balance sheet and cash flow by fiscal year or quarter, with "
     "margins and growth.",
     "Regnskapsanalyse: resultatregnskap, balanse og kontantstrøm per regnskapsår eller kvartal, med "
     "marginer og vekst."},
    {"Relative valuation: the name against its peers on valuation, growth and profitability. Money values "
     "are converted to USD so the rankings line up.",
     "Relativ verdsettelse: selskapet mot sammenlignbare selskaper på verdsettelse, vekst og lønnsomhet. "
     "Beløp omregnes til USD slik at rangeringene blir sammenlignbare."},
    {"Dividend and split history: every payment with its dates and amount, yearly totals and growth, and "
     "the split record.",
     "Utbytte- og splitthistorikk: hver utbetaling med datoer og beløp, årlige summer og vekst, og "
     "oversikten over splitter."},
    {"Officers and board: the company's executives and directors with their roles.",
     "Ledelse og styre: selskapets ledere og styremedlemmer med roller."},
    {"Top holders: the largest holders of the name with their positions and the latest changes.",
     "Største eiere: selskapets største eiere med beholdning og siste endringer."},
    {"Ownership structure: how the shares divide between institutions, insiders and the free float.",
     "Eierstruktur: hvordan aksjene fordeler seg mellom institusjoner, innsidere og fri flyt."},
    {"Insider transactions: reported purchases and sales by officers and directors, newest first.",
     "Innsidehandler: rapporterte kjøp og salg fra ledere og styremedlemmer, nyeste først."},
    {"Short interest: the reported short positions in the name and their history.",
     "Shortposisjoner: rapporterte shortposisjoner i selskapet og historikken deres."},
    {"Earnings vs consensus: reported results against the estimates, quarter by quarter, with the "
     "surprise.",
     "Resultat mot konsensus: rapporterte resultater mot estimatene, kvartal for kvartal, med "
     "overraskelsen."},
    {"Estimates detail: the consensus by period with its range and the number of analysts.",
     "Estimater i detalj: konsensus per periode med spenn og antall analytikere."},
    {"Estimate revision trends: how the consensus for each period has moved over time.",
     "Trender i estimatrevisjoner: hvordan konsensus for hver periode har endret seg over tid."},
    {"Analyst ratings and price targets: the recommendation mix and the target range against the price.",
     "Analytikeranbefalinger og kursmål: fordelingen av anbefalinger og spennet i kursmål mot kursen."},
    {"Earnings season scorecard: beats, meets and misses against the consensus across the reporters of a "
     "season, by market and sector.",
     "Resultatsesongen oppsummert: resultater over, på og under konsensus blant selskapene som "
     "rapporterer i en sesong, per marked og sektor."},
    {"Economic statistics: the macro catalogue by country and category with the latest prints; check a "
     "series to plot it, uncheck to remove. Example: ECST US CPI.",
     "Økonomisk statistikk: makrokatalogen per land og kategori med de siste tallene; kryss av for en "
     "serie for å tegne den, fjern krysset for å ta den bort. Eksempel: ECST US CPI."},
    {"Yield curves: a country's government curve today against earlier dates, with the changes by tenor "
     "in basis points. Example: YC NO.",
     "Rentekurver: et lands statsrentekurve i dag mot tidligere datoer, med endringene per løpetid i "
     "basispunkter. Eksempel: YC NO."},
    {"World bond monitor: government yields and curve slopes across countries, with their changes.",
     "Globale statsobligasjoner: statsrenter og kurvehelning på tvers av land, med endringene."},
    {"Curve spread and butterfly workbench: two-leg spreads and three-leg butterflies of a country's "
     "curve, with their history. Example: CRVS US.",
     "Arbeidsbenk for kurvespreader og butterflies: spreader med to ben og butterflies med tre ben på et "
     "lands rentekurve, med historikk. Eksempel: CRVS US."},
    {"Inflation breakevens: market-implied inflation across tenors, with a view of the real-yield curve.",
     "Breakeven-inflasjon: markedsimplisert inflasjon over løpetider, med en visning av realrentekurven."},
    {"Financial conditions: the financial-conditions indices on one chart, with a reference line at zero.",
     "Finansielle forhold: indeksene for finansielle forhold i ett diagram, med en referanselinje ved "
     "null."},
    {"Inflation monitor: headline and core price indices as year-on-year rates, beside one level series.",
     "Inflasjonsmonitor: totalindekser og kjerneindekser for priser som årsvekst, ved siden av én "
     "nivåserie."},
    {"World economic monitor: the latest growth, inflation, unemployment and policy-rate prints across "
     "economies.",
     "Global økonomimonitor: de siste tallene for vekst, inflasjon, ledighet og styringsrente på tvers av "
     "økonomier."},
    {"Leading indicators: composite leading indicators against their long-run average of 100.",
     "Ledende indikatorer: sammensatte ledende indikatorer mot sitt langsiktige gjennomsnitt på 100."},
    {"US recession dashboard: the curve, labour, activity and credit signals that have come before "
     "recessions, each with its latest reading.",
     "Amerikansk resesjonsdashbord: signalene fra rentekurven, arbeidsmarkedet, aktiviteten og kreditt "
     "som har kommet før resesjoner, hver med siste avlesning."},
    {"US labour dashboard: payrolls, unemployment, claims, openings and wages with their latest changes.",
     "Amerikansk arbeidsmarkedsdashbord: sysselsetting, ledighet, ledighetstrygdkrav, ledige stillinger "
     "og lønninger med siste endringer."},
    {"US liquidity monitor: the central bank's balance sheet, bank reserves and the facilities that add "
     "or drain liquidity.",
     "Amerikansk likviditetsmonitor: sentralbankens balanse, bankenes reserver og ordningene som tilfører "
     "eller trekker ut likviditet."},
    {"Taylor rule: the policy rate the rule implies from inflation and the output gap, against the actual "
     "rate, with inputs you can change.",
     "Taylor-regelen: styringsrenten regelen gir ut fra inflasjon og produksjonsgap, mot den faktiske "
     "renten, med inndata du kan endre."},
    {"Economic workbench: chart one catalogue series or two together, with transforms and arithmetic "
     "between them on shared dates.",
     "Økonomisk arbeidsbenk: tegn én serie fra katalogen eller to sammen, med transformasjoner og "
     "regneoperasjoner mellom dem på felles datoer."},
    {"Norway house prices: Statistics Norway price indices by region and dwelling type.",
     "Boligpriser i Norge: prisindekser fra Statistisk sentralbyrå per region og boligtype."},
    {"Norway construction costs: cost indices for building by type of building and cost component.",
     "Byggekostnader i Norge: kostnadsindekser for bygg etter bygningstype og kostnadskomponent."},
    {"Norway construction activity: building starts, completions and permits.",
     "Byggeaktivitet i Norge: igangsatte og fullførte bygg og byggetillatelser."},
    {"Norway housing credit: household credit growth and mortgage rates.",
     "Boligkreditt i Norge: kredittvekst for husholdningene og boliglånsrenter."},
    {"Norway kommune browser: housing and construction statistics for one municipality, found by name. "
     "Example: NKOM BERGEN.",
     "Kommuneoversikt for Norge: bolig- og byggestatistikk for én kommune, funnet etter navn. Eksempel: "
     "NKOM BERGEN."},
    {"Norway contractor costs: cost indices for civil engineering and contractor work.",
     "Entreprenørkostnader i Norge: kostnadsindekser for anlegg og entreprenørarbeid."},
    {"Norway price per m²: the average price per square metre of dwellings by region.",
     "Kvadratmeterpris i Norge: gjennomsnittlig pris per kvadratmeter for boliger per region."},
    {"Money-market monitor: a country's policy rate, interbank fixings and short bills on one board. "
     "Example: BTMM NO.",
     "Pengemarkedsmonitor: et lands styringsrente, interbankrenter og korte sertifikater i én oversikt. "
     "Eksempel: BTMM NO."},
    {"Central-bank monitor: a central bank's policy-rate history, inflation against its target and its "
     "decisions. Example: CENB NO.",
     "Sentralbankmonitor: en sentralbanks historikk for styringsrenten, inflasjonen mot målet og "
     "rentebeslutningene. Eksempel: CENB NO."},
    {"CENB pinned to the Federal Reserve: fed funds history, CPI vs the 2% target and the FOMC decisions "
     "table.",
     "CENB låst til Federal Reserve: historikk for fed funds-renten, KPI mot 2 %-målet og tabellen over "
     "FOMC-beslutninger."},
    {"Economic forecasts: published forecasts of growth, inflation, unemployment and rates by country and "
     "year.",
     "Økonomiske prognoser: publiserte prognoser for vekst, inflasjon, ledighet og renter per land og år."},
    {"Money-market rates board: overnight and term rates across currencies, with the funding-stress "
     "spreads.",
     "Oversikt over pengemarkedsrenter: dagslån- og terminrenter på tvers av valutaer, med spreadene som "
     "viser stress i finansieringen."},
    {"Forward curve: the forward rates a country's yield curve implies, a chosen tenor ahead. Example: "
     "FWCV US 1Y.",
     "Forwardkurve: forwardrentene et lands rentekurve impliserer, en valgt løpetid frem i tid. Eksempel: "
     "FWCV US 1Y."},
    {"Corporate curve vs treasuries: a corporate yield curve against the government curve, with the "
     "spread by tenor.",
     "Foretakskurve mot statsrenter: en rentekurve for foretaksobligasjoner mot statsrentekurven, med "
     "spreaden per løpetid."},
    {"Sovereign ratings board: each country's long-term credit ratings and outlooks.",
     "Oversikt over statlige kredittvurderinger: hvert lands langsiktige kredittvurderinger og utsikter."},
    {"Sovereign credit spreads: each country's bond spread and default-risk premium.",
     "Statlige kredittspreader: hvert lands obligasjonsspread og premie for misligholdsrisiko."},
    {"Issuer credit risk: credit scores from the company's accounts and market value, with their history.",
     "Utstederens kredittrisiko: kredittscorer fra selskapets regnskap og markedsverdi, med historikk."},
    {"Bond search: find bonds by issuer, code or text. Double-click a row to open its description.",
     "Obligasjonssøk: finn obligasjoner etter utsteder, kode eller tekst. Dobbeltklikk en rad for å åpne "
     "beskrivelsen."},
    {"Bond description and terms: issuer, coupon, maturity, amount, currency and structure of one bond.",
     "Obligasjonsbeskrivelse og vilkår: utsteder, kupong, forfall, beløp, valuta og struktur for én "
     "obligasjon."},
    {"Currency pair: the spot rate and its changes, a live quote every minute, and the forwards implied "
     "by the two interest rates. Example: FX EURNOK.",
     "Valutapar: spotkursen og endringene, en løpende kurs hvert minutt, og forwardkursene de to rentene "
     "impliserer. Eksempel: FX EURNOK."},
    {"Global commodities board: energy, metals and agriculture prices with their returns.",
     "Global råvareoversikt: priser på energi, metaller og landbruksvarer med avkastning."},
    {"Commodity ranked returns: every commodity ranked by its return over the window. Example: CRR 1M.",
     "Råvarer rangert etter avkastning: hver råvare rangert etter avkastningen i perioden. Eksempel: CRR "
     "1M."},
    {"Energy board: oil, gas and product prices, with inventories against their seasonal range.",
     "Energioversikt: priser på olje, gass og produkter, med lagre mot sitt sesongspenn."},
    {"Positioning board: net positions by trader group from the Commitments of Traders, with where each "
     "stands in its history.",
     "Posisjoneringsoversikt: nettoposisjoner per tradergruppe fra Commitments of Traders, med hvor hver "
     "av dem står i sin historikk."},
    {"World currency returns: currencies ranked by return against a base currency over several windows. "
     "Example: WCRS USD.",
     "Global valutaavkastning: valutaer rangert etter avkastning mot en basisvaluta over flere perioder. "
     "Eksempel: WCRS USD."},
    {"FX cross-rate matrix: every currency against every other at the latest reference rates.",
     "Krysskursmatrise for valuta: hver valuta mot hver annen til de siste referansekursene."},
    {"FX forward calculator: forward rates and points of a pair from the spot rate and the two interest "
     "rates. Example: FRD EURUSD.",
     "Valutaterminkalkulator: terminkurser og terminpunkter for et valutapar ut fra spotkursen og de to "
     "rentene. Eksempel: FRD EURUSD."},
    {"FX carry and rate differentials: the interest-rate gap between currencies and the carry it pays.",
     "Valuta-carry og rentedifferanser: rentegapet mellom valutaer og carry det gir."},
    {"Real effective exchange rates: trade-weighted currency indices adjusted for inflation, against "
     "their long-run averages.",
     "Realeffektive valutakurser: handelsvektede valutaindekser justert for inflasjon, mot sine "
     "langsiktige gjennomsnitt."},
    {"Intraday FX chart: a currency pair over the last 24 hours. Example: GX24 EURUSD.",
     "Intradagdiagram for valuta: et valutapar de siste 24 timene. Eksempel: GX24 EURUSD."},
    {"Option valuation calculator: the price and Greeks of an option on the name from spot, strike, "
     "expiry, rate and volatility.",
     "Opsjonskalkulator: prisen og grekerne for en opsjon på verdipapiret ut fra spot, innløsningskurs, "
     "forfall, rente og volatilitet."},
    {"Volatility regime monitor: volatility indices and realized volatility, their term structure and the "
     "regime they point to.",
     "Volatilitetsregimemonitor: volatilitetsindekser og realisert volatilitet, terminstrukturen deres og "
     "regimet de peker mot."},
    {"World equity index board. Double-click a row to chart the index.",
     "Oversikt over globale aksjeindekser. Dobbeltklikk en rad for å vise indeksen i diagram."},
    {"Index members: every constituent of the index with its weight, price and sector. Example: GSPC:INDX "
     "MEMB.",
     "Indeksmedlemmer: hvert selskap i indeksen med vekt, kurs og sektor. Eksempel: GSPC:INDX MEMB."},
    {"Index movers: the leaders and laggards among the index's members over the window. Example: "
     "GSPC:INDX MOV 1W.",
     "Indeksens største bevegelser: vinnerne og taperne blant indeksens medlemmer i perioden. Eksempel: "
     "GSPC:INDX MOV 1W."},
    {"Every index member ranked by return over the window — the full table behind MOV. Members without "
     "price data rank last with —.",
     "Hvert indeksmedlem rangert etter avkastning i perioden — hele tabellen bak MOV. Medlemmer uten "
     "kursdata rangeres sist med —."},
    {"Index P/E: the index's price-earnings ratio against its own history.",
     "Indeksens P/E: indeksens pris/fortjeneste-forhold mot sin egen historikk."},
    {"Index heatmap: equal-size member grid colored by the day's move (±3% clamp). EOD by default; the "
     "live toggle overlays delayed quotes for the top 200.",
     "Varmekart for indeks: rutenett med like store felt for medlemmene, farget etter dagens bevegelse "
     "(begrenset til ±3 %). Sluttkurser som standard; direktevalget legger forsinkede kurser over for de "
     "200 største."},
    {"Country overview per wired market: benchmark index and currency returns, policy rate, 2s10s and "
     "10Y, the next rate decision, latest macro prints, most active and scoped news. Example: CBQ OL.",
     "Landoversikt for hvert tilknyttet marked: avkastning for referanseindeks og valuta, styringsrente, "
     "2s10s og 10Y, neste rentebeslutning, siste makrotall, mest omsatte aksjer og nyheter for markedet. "
     "Eksempel: CBQ OL."},
    {"Most active: the names traded most on a market, by volume and by value. Example: MOST OL.",
     "Mest omsatt: aksjene med mest handel på et marked, etter volum og etter verdi. Eksempel: MOST OL."},
    {"Market breadth: advancers against decliners, new highs and lows, and the share of names above their "
     "moving averages.",
     "Markedsbredde: stigende mot fallende aksjer, nye topper og bunner, og andelen aksjer over sine "
     "glidende gjennomsnitt."},
    {"Sectors by exchange: sector returns on a market, and the members of one sector.",
     "Sektorer per børs: sektoravkastning på et marked, og medlemmene i én sektor."},
    {"News: the terminal's news archive, newest first; under a symbol, narrowed to that name. "
     "Double-click a row to open the article.",
     "Nyheter: terminalens nyhetsarkiv, nyeste først; under et symbol, avgrenset til det selskapet. "
     "Dobbeltklikk en rad for å åpne artikkelen."},
    {"Company news: the news archive narrowed to one name. Same panel as N under a symbol, as its own "
     "function.",
     "Selskapsnyheter: nyhetsarkivet avgrenset til ett selskap. Samme panel som N under et symbol, som "
     "egen funksjon."},
    {"News trend: how many articles name the security over time, drawn against its price. Example: EQNR "
     "NT 1Y.",
     "Nyhetstrend: hvor mange artikler som nevner verdipapiret over tid, tegnet mot kursen. Eksempel: "
     "EQNR NT 1Y."},
    {"News topics: what the news is about over the window and how each topic trends. Example: NI 1M.",
     "Nyhetstemaer: hva nyhetene handler om i perioden og hvordan hvert tema utvikler seg. Eksempel: NI "
     "1M."},
    {"Today: the day on one board — economic releases, earnings, corporate actions and the top news.",
     "I dag: dagen i én oversikt — økonomiske publiseringer, resultater, selskapshendelser og de "
     "viktigste nyhetene."},
    {"Economic calendar: scheduled releases with consensus, prior and actual. Example: ECO US.",
     "Økonomisk kalender: planlagte publiseringer med konsensus, forrige og faktisk tall. Eksempel: ECO "
     "US."},
    {"Earnings calendar: upcoming and recent earnings dates on a market. Example: EVTS OL.",
     "Resultatkalender: kommende og nylige resultatdatoer på et marked. Eksempel: EVTS OL."},
    {"Corporate actions calendar: dividends, splits and other corporate events on a market.",
     "Kalender for selskapshendelser: utbytter, splitter og andre selskapshendelser på et marked."},
    {"IPO calendar: upcoming and recent listings.", "Børsnoteringskalender: kommende og nylige børsnoteringer."},
    {"Market holidays and trading hours of an exchange. Example: CDR OL.",
     "Fridager og åpningstider for en børs. Eksempel: CDR OL."},
    {"Watchlist: streamed live/delayed quotes with REST fallback; add/remove names, manage lists.",
     "Watchlist: løpende kurser i sanntid eller forsinket med REST som reserve; legg til og fjern navn, "
     "administrer lister."},
    {"Watchlist analytics: returns, volatility, correlation and valuation across the names of a watchlist.",
     "Analyse av watchlister: avkastning, volatilitet, korrelasjon og verdsettelse på tvers av navnene i "
     "en watchlist."},
    {"Portfolio monitor: the positions with their value, day change and profit and loss. Example: PORT 1.",
     "Porteføljemonitor: posisjonene med verdi, dagens endring og gevinst og tap. Eksempel: PORT 1."},
    {"Portfolio risk: volatility, value at risk, drawdown and what each position contributes.",
     "Porteføljerisiko: volatilitet, value at risk, fall fra toppen og hva hver posisjon bidrar med."},
    {"Portfolio factor tilts: how the portfolio leans on size, value, momentum and other factors.",
     "Porteføljens faktortilt: hvordan porteføljen heller mot størrelse, verdi, momentum og andre "
     "faktorer."},
    {"Portfolio income calendar: the dividends the positions are expected to pay, month by month.",
     "Porteføljens inntektskalender: utbyttene posisjonene forventes å betale, måned for måned."},
    {"Portfolio trades: record and review the trades that build a portfolio's positions.",
     "Porteføljehandler: registrer og gå gjennom handlene som bygger opp en porteføljes posisjoner."},
    {"Screener: filter the stock universe on valuation, growth, quality and price. Money values are "
     "converted to USD so rankings line up.",
     "Screener: filtrer aksjeuniverset på verdsettelse, vekst, kvalitet og kurs. Beløp omregnes til USD "
     "slik at rangeringene blir sammenlignbare."},
    {"Instance operator surface, superuser only — SS: provider quota, ingest jobs, data freshness, host "
     "disk and temperatures. USR: accounts, sessions, group membership and the instance user cap. GRP: "
     "groups, their seat allocation and default language. ACT: who uses this terminal and how much — "
     "opens per day, top functions and a row per account, including the seats nobody has touched. Counts "
     "and functions only; which symbols somebody looked at is private to them and lives in MY. SUB: "
     "whether subscribed mail is getting out — sent, failed and came-due-with-nothing-to-say per day, and "
     "how many accounts switched each kind on. It cannot show who is subscribed or what was in a message: "
     "the table it reads has no account column. Everyone else gets 403; a group administers itself from "
     "ADMIN.",
     "Driftsflate for instansen, kun for superbrukere — SS: leverandørkvote, innlastingsjobber, dataenes "
     "ferskhet, disk og temperaturer på vertsmaskinen. USR: kontoer, økter, gruppemedlemskap og "
     "instansens brukertak. GRP: grupper, deres tildeling av seter og standardspråk. ACT: hvem som bruker "
     "denne terminalen og hvor mye — åpninger per dag, mest brukte funksjoner og én rad per konto, også "
     "setene ingen har tatt i bruk. Bare antall og funksjoner; hvilke symboler noen har sett på, er "
     "privat for dem og ligger i MY. SUB: om abonnert e-post kommer ut — sendt, feilet og forfalt uten "
     "noe å melde per dag, og hvor mange kontoer som har slått på hver type. Den kan ikke vise hvem som "
     "abonnerer eller hva en melding inneholdt: tabellen den leser, har ingen kontokolonne. Alle andre "
     "får 403; en gruppe administrerer seg selv fra ADMIN."},
    {"Your own group, administered from inside — for group admins, scoped to one group by the server. "
     "USR: the members, who may administer, and mailing a password reset nobody has to read out. SEAT: "
     "the seat allocation and the invitations spending it — an invitation holds a seat until it is "
     "accepted, revoked or lapses. SET: the group's name and the language its members come up in. ACT: "
     "how much your members use the terminal and which functions — the same numbers the instance operator "
     "sees, over your group alone, and never which symbols anybody looked at. The seat limit is the "
     "instance operator's to set (OPS GRP); everything else here is yours.",
     "Din egen gruppe, administrert innenfra — for gruppeadministratorer, avgrenset til én gruppe av "
     "serveren. USR: medlemmene, hvem som kan administrere, og tilbakestilling av passord på e-post som "
     "ingen trenger å lese opp. SEAT: tildelingen av seter og invitasjonene som bruker dem — en "
     "invitasjon holder av et sete til den blir godtatt, trukket tilbake eller utløper. SET: gruppens "
     "navn og språket medlemmene starter med. ACT: hvor mye medlemmene bruker terminalen og hvilke "
     "funksjoner — de samme tallene instansoperatøren ser, bare for din gruppe, og aldri hvilke symboler "
     "noen har sett på. Setegrensen settes av instansoperatøren (OPS GRP); alt annet her er ditt."},
    {"Your own usage: the panels you open, the symbols you look at and your streaks. Only you see which "
     "symbols.",
     "Din egen bruk: panelene du åpner, symbolene du ser på og rekkene dine. Bare du ser hvilke symboler."},
    {"Your data: what the terminal stores about your account and why, a copy of it to save, and erasure "
     "of the account.",
     "Dine data: hva terminalen lagrer om kontoen din og hvorfor, en kopi du kan lagre, og sletting av "
     "kontoen."},
    {"Your post: switch alert mail and summaries on or off and choose how often summaries come.",
     "Din post: slå varsler og sammendrag på e-post på eller av, og velg hvor ofte sammendragene kommer."},
    {"Provider burn analytics: data-provider calls and quota spent, by provider and day.",
     "Analyse av leverandørforbruk: kall til dataleverandører og brukt kvote, per leverandør og dag."},
    {"Named desktops: save the panels you have open and where they sit, then swap between arrangements "
     "with a typed word. Stored on this machine, because a dock layout is measured for the screen it was "
     "made on. A restore keeps the desktop it replaced as PREVIOUS, so WKSP PREVIOUS puts it back — and a "
     "fresh start does the same with the desktop the last session left.",
     "Navngitte skrivebord: lagre panelene du har åpne og hvor de står, og bytt mellom oppsett med et "
     "skrevet ord. Lagres på denne maskinen, fordi et dokkoppsett er tilpasset skjermen det ble laget på. "
     "En gjenoppretting tar vare på skrivebordet den erstattet som PREVIOUS, så WKSP PREVIOUS setter det "
     "tilbake — og en ny oppstart gjør det samme med skrivebordet forrige økt etterlot."},
    {"Terminal preferences: theme, accent, gain and loss colours and font, and your name, language and "
     "password. The look applies on the next start.",
     "Terminalinnstillinger: tema, aksentfarge, farger for oppgang og nedgang og skrift, samt navn, språk "
     "og passord. Utseendet tas i bruk ved neste oppstart."},
    {"This panel. Pages on the left; HELP GP jumps straight to a function's entry.",
     "Dette panelet. Sidene står til venstre; HELP GP går rett til en funksjons oppføring."},
    {"The terminal's front door: a numbered directory of destinations, browsable without knowing a "
     "mnemonic. A row's name opens that domain's page, its arrow unfolds the domain's flagship functions "
     "in place, and a dim row is a destination the data doesn't reach yet. Opens on a bare Enter in the "
     "command bar and on a cold start. Example: HOME EQUITIES.",
     "Terminalens inngangsdør: en nummerert oversikt over destinasjoner som kan blas i uten å kunne en "
     "kode. Navnet på en rad åpner områdets side, pilen folder ut områdets viktigste funksjoner på "
     "stedet, og en dempet rad er en destinasjon dataene ikke når ennå. Åpnes med Enter i en tom "
     "kommandolinje og ved kald oppstart. Eksempel: HOME EQUITIES."},
    {"Alerts: rules on prices and values that notify you when they breach; under a symbol, the rules on "
     "that name.",
     "Varsler: regler for kurser og verdier som gir beskjed når de brytes; under et symbol, reglene for "
     "det navnet."},
    {"Research notes: your own notes; under a symbol, the notes about that name.",
     "Analysenotater: dine egne notater; under et symbol, notatene om det navnet."},
    {"Custom composites: build a weighted basket of securities and follow it like an index.",
     "Egendefinerte sammensetninger: bygg en vektet kurv av verdipapirer og følg den som en indeks."},
    {"Equity backtests: run a rule-based strategy over stored history and read its returns, drawdowns and "
     "trades.",
     "Backtester av aksjestrategier: kjør en regelbasert strategi over lagret historikk og se avkastning, "
     "fall fra toppen og handler."},
    {"Relative rotation graph: each name's relative strength against the benchmark and its momentum, "
     "drawn as tails through four quadrants. Example: GSPC:INDX RRG AAPL MSFT.",
     "Relativ rotasjonsgraf: hvert navns relative styrke mot referanseindeksen og dens momentum, tegnet "
     "som haler gjennom fire kvadranter. Eksempel: GSPC:INDX RRG AAPL MSFT."},
    {"Group ranked returns: the sectors of an index ranked by return. Example: GSPC:INDX GRR.",
     "Grupper rangert etter avkastning: sektorene i en indeks rangert etter avkastning. Eksempel: "
     "GSPC:INDX GRR."},
    {"One board over the world: every config index, FX vs USD and the commodity board × 1D/1W/1M/YTD — "
     "all from stored data, zero provider quota. Double-click drills into GP / FX.",
     "Én oversikt over hele verden: hver konfigurert indeks, valuta mot USD og råvareoversikten × "
     "1D/1W/1M/YTD — alt fra lagrede data, uten leverandørkvote. Dobbeltklikk går videre til GP / FX."},
    {"Top news attention: the names drawing the most articles over the window. Example: TOP 24H.",
     "Mest omtalt i nyhetene: navnene med flest artikler i perioden. Eksempel: TOP 24H."},
    {"News archive search: search the stored news by words. Example: NSE EQUINOR.",
     "Søk i nyhetsarkivet: søk i de lagrede nyhetene etter ord. Eksempel: NSE EQUINOR."},
    {"Economic surprises: how releases came in against the consensus, and the running surprise index. "
     "Example: ECSU US.",
     "Økonomiske overraskelser: hvordan publiseringene kom inn mot konsensus, og den løpende "
     "overraskelsesindeksen. Eksempel: ECSU US."},
    {"Curve surface and history: a country's yield curve through time, with the history of each tenor. "
     "Example: GC3D US 5Y.",
     "Kurveflate og historikk: et lands rentekurve gjennom tiden, med historikken for hver løpetid. "
     "Eksempel: GC3D US 5Y."},
    {"Capital structure: the equity, debt and cash behind the enterprise value, and how they have changed.",
     "Kapitalstruktur: egenkapitalen, gjelden og kontantene bak selskapsverdien, og hvordan de har endret "
     "seg."},
    {"Dividend projection: the coming dividends projected from the payment history, with a growth rate "
     "you can change.",
     "Utbyttefremskrivning: de kommende utbyttene fremskrevet fra utbetalingshistorikken, med en "
     "vekstrate du kan endre."},
    {"Valuation in context: today's multiples against the name's own history and against its peers.",
     "Verdsettelse i sammenheng: dagens multipler mot selskapets egen historikk og mot sammenlignbare "
     "selskaper."},
    {"Cost of capital: the weighted average cost of capital built up from the risk-free rate, beta, "
     "equity premium and cost of debt.",
     "Kapitalkostnad: vektet gjennomsnittlig kapitalkostnad bygget opp fra risikofri rente, beta, "
     "egenkapitalpremie og gjeldskostnad."},
    {"Dividend discount model: the value of a share from its dividends, with the growth and discount "
     "rates you set.",
     "Utbyttediskonteringsmodell: verdien av en aksje ut fra utbyttene, med vekst- og "
     "diskonteringsrentene du setter."},
    {"Earnings quality scorecard: accruals, cash conversion and other checks on how well the profits are "
     "backed by cash.",
     "Resultatkvalitet i poeng: periodiseringer, kontantkonvertering og andre kontroller av hvor godt "
     "resultatet er dekket av kontanter."},
    {"Share count and buybacks: shares outstanding over time, with the buybacks and issues that moved "
     "them.",
     "Aksjeantall og tilbakekjøp: utestående aksjer over tid, med tilbakekjøpene og emisjonene som endret "
     "antallet."},
    {"Liquidity assessment: traded volume and value, and how many days a position in the name takes to "
     "trade.",
     "Likviditetsvurdering: omsatt volum og verdi, og hvor mange dager det tar å handle en posisjon i "
     "aksjen."},
    {"Holder position history: how each holder's position in the name has changed from filing to filing.",
     "Eierposisjoner over tid: hvordan hver eiers posisjon i selskapet har endret seg fra rapport til "
     "rapport."},
    {"Insider flow analytics: insiders' net buying and selling over time, and cluster buys — several "
     "different insiders buying inside a month.",
     "Analyse av innsidehandler: innsidernes nettokjøp og nettosalg over tid, og klyngekjøp — flere ulike "
     "innsidere som kjøper i løpet av en måned."},
    {"Filer portfolio: the holdings an institution reported on SEC Form 13F, with the changes from the "
     "quarter before. Example: INVP BERKSHIRE.",
     "Rapportørens portefølje: beholdningen en institusjon har rapportert på SEC Form 13F, med endringene "
     "fra kvartalet før. Eksempel: INVP BERKSHIRE."},
    {"Norwegian company from the company register: key facts, roles and accounts, found by name or "
     "organisation number. Example: NCO EQUINOR.",
     "Norsk selskap fra Enhetsregisteret: nøkkelopplysninger, roller og regnskap, funnet etter navn eller "
     "organisasjonsnummer. Eksempel: NCO EQUINOR."},
    {"Norwegian ownership from the shareholder register: who owns a company, drawn as an ownership graph, "
     "for a chosen year. Example: NOWN EQUINOR.",
     "Norsk eierskap fra aksjonærregisteret: hvem som eier et selskap, tegnet som en eierskapsgraf, for "
     "et valgt år. Eksempel: NOWN EQUINOR."},
    {"Cross-listing premium monitor: the name's listings priced in one currency, and the premium or "
     "discount between them.",
     "Premie ved dobbeltnotering: selskapets noteringer priset i én valuta, og premien eller rabatten "
     "mellom dem."},
    {"Company filings: the company's stock-exchange announcements and reports, newest first.",
     "Selskapsmeldinger: selskapets børsmeldinger og rapporter, nyeste først."},
    {"Weather: the forecast, climate statistics and radar for a place, or every location at once. "
     "Example: WETR OSLO.",
     "Vær: prognosen, klimastatistikk og radar for et sted, eller alle steder samtidig. Eksempel: WETR "
     "OSLO."},

    // Shell-command descriptions
    {"Sign in; the session persists until signed out.", "Logg inn; økten varer til du logger ut."},
    {"Sign out and revoke this session on the server.", "Logg ut og trekk tilbake denne økten på serveren."},
    {"Export the focused panel to CSV (same as Ctrl+E).",
     "Eksporter det aktive panelet til CSV (samme som Ctrl+E)."},

    // Main-menu destination labels (those not already above)
    {"Equities", "Aksjer"},
    {"Indices", "Indekser"},
    {"ETFs & Funds", "ETF-er og fond"},
    {"Rates & Curves", "Renter og kurver"},
    {"Government Bonds", "Statsobligasjoner"},
    {"Credit", "Kreditt"},
    {"Money Markets", "Pengemarkeder"},
    {"Currencies", "Valuta"},
    {"Commodities", "Råvarer"},
    {"Options & Volatility", "Opsjoner og volatilitet"},
    {"Futures & Derivatives", "Futures og derivater"},
    {"Crypto", "Krypto"},
    {"Economic Analysis", "Økonomisk analyse"},
    {"Central Banks", "Sentralbanker"},
    {"Regions & Countries", "Regioner og land"},
    {"Weather & Climate", "Vær og klima"},
    {"News & Research", "Nyheter og analyse"},
    {"Calendars & Events", "Kalendere og hendelser"},
    {"Charting & Technicals", "Diagrammer og teknisk analyse"},
    {"Estimates & Earnings", "Estimater og resultater"},
    {"Screening & Backtests", "Screening og backtester"},
    {"Portfolio Management", "Porteføljeforvaltning"},
    {"Watchlists & Alerts", "Watchlister og varsler"},
    {"Trade Ideas & Notes", "Handelsidéer og notater"},
    {"Settings & Defaults", "Innstillinger og standardvalg"},
    {"System & Data Health", "System og datakvalitet"},
    {"Custom Layouts", "Egne oppsett"},

    // Main-menu group labels (those not already above)
    {"Company Overview", "Selskapsoversikt"},
    {"Company Analysis", "Selskapsanalyse"},
    {"Charting", "Diagrammer"},
    {"Comparison & Relative", "Sammenligning og relativ"},
    {"Valuation", "Verdsettelse"},
    {"Income & Risk", "Inntekt og risiko"},
    {"Boards", "Oversikter"},
    {"Composition & Performance", "Sammensetning og avkastning"},
    {"Index Analytics", "Indeksanalyse"},
    {"Fund Overview", "Fondsoversikt"},
    {"Fund Analytics", "Fondsanalyse"},
    {"Curves", "Kurver"},
    {"Monitors", "Monitorer"},
    {"Swaps & Inflation", "Swapper og inflasjon"},
    {"Sovereign Monitors", "Statsmonitorer"},
    {"Issuance & Auctions", "Utstedelser og auksjoner"},
    {"Curves & Spreads", "Kurver og spreader"},
    {"Issuer Risk", "Utstederrisiko"},
    {"Instruments", "Instrumenter"},
    {"Policy", "Pengepolitikk"},
    {"Rates & Crosses", "Kurser og krysskurser"},
    {"Analytics", "Analyse"},
    {"Pricing", "Prising"},
    {"Volatility", "Volatilitet"},
    {"Positioning", "Posisjonering"},
    {"Contracts", "Kontrakter"},
    {"Markets", "Markeder"},
    {"Series & Workbench", "Serier og arbeidsbenk"},
    {"Dashboards", "Dashbord"},
    {"Policy Analytics", "Analyse av pengepolitikk"},
    {"Cross-country", "På tvers av land"},
    {"Country Pages", "Landsider"},
    {"Forecast & History", "Prognose og historikk"},
    {"Reading", "Lesing"},
    {"Search & Archive", "Søk og arkiv"},
    {"Calendars", "Kalendere"},
    {"Market Hours", "Åpningstider"},
    {"Price", "Kurs"},
    {"Comparison", "Sammenligning"},
    {"Studies", "Studier"},
    {"Consensus", "Konsensus"},
    {"Calendar", "Kalender"},
    {"Find", "Finn"},
    {"Test", "Test"},
    {"Holdings & Performance", "Beholdning og avkastning"},
    {"Attribution & Segments", "Attribusjon og segmenter"},
    {"Risk", "Risiko"},
    {"Transactions & Cash", "Transaksjoner og kontanter"},
    {"Graphing & Comparison", "Diagrammer og sammenligning"},
    {"Reporting & Mandate", "Rapportering og mandat"},
    {"Lists", "Lister"},
    {"Notes", "Notater"},
    {"Ideas", "Idéer"},
    {"Preferences", "Innstillinger"},
    {"Session", "Økt"},
    {"Your data", "Dine data"},
    {"Diagnostics", "Diagnostikk"},
    {"Usage", "Bruk"},
    {"Post", "Post"},
    {"Groups & seats", "Grupper og seter"},
    {"Provider quota", "Leverandørkvote"},
    {"Desktops", "Skrivebord"},

    // Main-menu entry labels not already above (most entries carry their function's title),
    // planned entries included
    {"Norwegian company (unlisted)", "Norsk selskap (unotert)"},
    {"Norwegian ownership graph", "Norsk eierskapsgraf"},
    {"Curve spreads & butterflies", "Kurvespreader og butterflies"},
    {"Energy inventories & fundamentals", "Energilagre og fundamentale forhold"},
    {"Futures positioning (COT)", "Posisjonering i futures (COT)"},
    {"Commitments of Traders", "Commitments of Traders"},
    {"Climate history", "Klimahistorikk"},
    {"All locations board", "Oversikt over alle steder"},
    {"News trend vs price", "Nyhetstrend mot kurs"},
    {"Topic monitor", "Temamonitor"},
    {"Value at risk", "Value at risk"},
    {"Factor exposures", "Faktoreksponering"},
    {"Dividend income calendar", "Kalender for utbytteinntekter"},
    {"Colours & type", "Farger og skrift"},
    {"Sign in", "Logg inn"},
    {"Sign out", "Logg ut"},
    {"What is stored about you", "Hva som er lagret om deg"},
    {"What gets sent to you", "Hva som sendes til deg"},
    {"System status", "Systemstatus"},
    {"Users & sessions", "Brukere og økter"},
    {"Export focused panel", "Eksporter aktivt panel"},
    {"My own usage", "Min egen bruk"},
    {"Usage across this terminal", "Bruk på tvers av denne terminalen"},
    {"My group's usage", "Gruppens bruk"},
    {"What gets sent to me", "Hva som sendes til meg"},
    {"Whether mail is getting out", "Om e-posten kommer ut"},
    {"Groups on this terminal", "Grupper på denne terminalen"},
    {"My group's members", "Gruppens medlemmer"},
    {"My group's seats & invitations", "Gruppens seter og invitasjoner"},
    {"My group's settings", "Gruppens innstillinger"},
    {"Saved layouts", "Lagrede oppsett"},
    {"Go back one desktop", "Gå tilbake ett skrivebord"},
    {"Peers & comparables", "Sammenlignbare selskaper"},
    {"ESG & sustainability", "ESG og bærekraft"},
    {"Guidance history", "Historikk for resultatveiledning"},
    {"Technical study browser", "Oversikt over tekniske studier"},
    {"Option chain monitor", "Opsjonskjede"},
    {"Index weightings history", "Historikk for indeksvekter"},
    {"Index options & futures", "Indeksopsjoner og futures"},
    {"Fund description", "Fondsbeskrivelse"},
    {"Holdings & exposure", "Beholdning og eksponering"},
    {"Flows & assets", "Flyt og forvaltningskapital"},
    {"Tracking difference", "Tracking difference"},
    {"Fund screener", "Fondsscreener"},
    {"Swap curves", "Swapkurver"},
    {"Basis & spreads", "Basis og spreader"},
    {"Auction calendar", "Auksjonskalender"},
    {"Issuance history", "Utstedelseshistorikk"},
    {"Rating actions & watchlist", "Ratingendringer og watchlist"},
    {"Implied volatility matrix", "Matrise for implisitt volatilitet"},
    {"Forward curves & carry", "Forwardkurver og carry"},
    {"Implied vol surface", "Flate for implisitt volatilitet"},
    {"Futures contract table", "Tabell over futureskontrakter"},
    {"Contract description & terms", "Kontraktsbeskrivelse og vilkår"},
    {"Roll & spread analysis", "Rull- og spreadanalyse"},
    {"Crypto board", "Kryptooversikt"},
    {"Pair chart", "Pardiagram"},
    {"On-chain & flows", "On-chain og flyt"},
    {"Meeting-implied path", "Rentebane implisert per møte"},
    {"Country risk & ratings", "Landrisiko og kredittvurderinger"},
    {"Trade & balance of payments", "Handel og betalingsbalanse"},
    {"Saved searches & digests", "Lagrede søk og sammendrag"},
    {"Saved screens", "Lagrede screeninger"},
    {"Factor library", "Faktorbibliotek"},
    {"Performance vs benchmark", "Avkastning mot referanseindeks"},
    {"Holdings detail", "Beholdning i detalj"},
    {"Cash & exposure summary", "Kontanter og eksponering oppsummert"},
    {"Sector & segment attribution", "Attribusjon per sektor og segment"},
    {"Country & currency exposure", "Eksponering mot land og valuta"},
    {"Asset-class allocation", "Fordeling på aktivaklasser"},
    {"Contribution by position", "Bidrag per posisjon"},
    {"Tracking error & beta", "Tracking error og beta"},
    {"Stress scenarios", "Stresscenarioer"},
    {"Concentration limits", "Konsentrasjonsgrenser"},
    {"Transaction entry & import", "Registrering og import av transaksjoner"},
    {"Cash ledger & accruals", "Kontantregnskap og periodiseringer"},
    {"Corporate-action processing", "Behandling av selskapshendelser"},
    {"Fees, tax & realized P&L", "Gebyrer, skatt og realisert gevinst/tap"},
    {"Portfolio price graph", "Kursdiagram for portefølje"},
    {"Report builder", "Rapportbygger"},
    {"Scheduled PDF reports", "Planlagte PDF-rapporter"},
    {"Holdings & trades export", "Eksport av beholdning og handler"},
    {"Mandate & compliance checks", "Mandat- og etterlevelseskontroller"},
    {"List sharing & import", "Deling og import av lister"},
    {"Alert history", "Varselhistorikk"},
    {"Idea log", "Idélogg"},
    {"Idea performance", "Idéenes avkastning"},
    {"Default panel arguments", "Standardargumenter for paneler"},
    {"Units & number formats", "Enheter og tallformater"},

    // HELP
    {"Functions", "Funksjoner"},
    {"Command bar", "Kommandolinje"},
    {"Keyboard", "Tastatur"},
    {"Markets & data", "Markeder og data"},
    {"About", "Om"},
    {"Function", "Funksjon"},
    {"What it does", "Hva den gjør"},
    {"SHELL COMMANDS", "SKALLKOMMANDOER"},
    {"HOME browses these by destination — the table of contents to this index.    Functions needing a "
     "symbol are typed as  SYMBOL FUNCTION  — e.g.  EQNR:OL DES",
     "HOME blar gjennom disse etter destinasjon — innholdsfortegnelsen til dette registeret.    "
     "Funksjoner som trenger et symbol skrives som  SYMBOL FUNKSJON  — f.eks.  EQNR:OL DES"},

    // HOME
    {"MAIN MENU", "HOVEDMENY"},
    {"{destinations} destinations · {live} live · {awaiting} awaiting data",
     "{destinations} destinasjoner · {live} aktive · {awaiting} avventer data"},
    {"type a number to open · ↑↓ select · Enter opens · Ctrl+click new dock",
     "skriv et tall for å åpne · ↑↓ velg · Enter åpner · Ctrl+klikk ny dokk"},
    {"{label} — awaiting data", "{label} — avventer data"},
    {"{functions} functions · {awaiting} awaiting data", "{functions} funksjoner · {awaiting} avventer data"},
    {"Esc back", "Esc tilbake"},
    {"/ sets context · Esc back", "/ setter kontekst · Esc tilbake"},
    {"resolving {tokens}…", "slår opp {tokens}…"},
    {"context is {symbol}", "konteksten er {symbol}"},
    {"{label} — a group of functions", "{label} — en gruppe funksjoner"},
    {"no row {number} on this page", "ingen rad {number} på denne siden"},
    {"HOME opens on a bare Enter in the command bar and on a cold start with no saved layout · a "
     "destination is a page of functions, never a data call · the dim mnemonics are each domain's "
     "flagships — the arrow unfolds them here, the name opens the full page · a dim row is a destination "
     "the data doesn't reach yet: it holds its number so nothing renumbers when it lands, and it says so "
     "rather than opening an empty panel · the menu stays one page as the registry grows: the command bar "
     "is the search box",
     "HOME åpnes med Enter i en tom kommandolinje og ved kald oppstart uten lagret oppsett · en "
     "destinasjon er en side med funksjoner, aldri et datakall · de dempede kodene er hvert områdes "
     "viktigste funksjoner — pilen folder dem ut her, navnet åpner hele siden · en dempet rad er en "
     "destinasjon dataene ikke når ennå: den beholder nummeret sitt så ingenting nummereres om når den "
     "kommer, og den sier fra i stedet for å åpne et tomt panel · menyen forblir én side etter hvert som "
     "registeret vokser: kommandolinjen er søkefeltet"},
    {"Every entry runs the command the bar would run · click replaces this panel, Ctrl+click opens a new "
     "dock · the CONTEXT chip is the company every symbol entry opens on — click it or press / to change "
     "it, and the whole page follows · with no context symbol an entry opens the ticker prompt rather "
     "than an empty panel · the boards on this page take no symbol and are run bare · numbers renumber "
     "with what is on screen, so a group's arrow is a peek and the page is the reference",
     "Hver oppføring kjører kommandoen kommandolinjen ville kjørt · klikk erstatter dette panelet, "
     "Ctrl+klikk åpner en ny dokk · CONTEXT-brikken er selskapet hver symboloppføring åpnes for — klikk "
     "på den eller trykk / for å endre den, så følger hele siden med · uten kontekstsymbol åpner en "
     "oppføring symbolfeltet i stedet for et tomt panel · oversiktene på denne siden tar ikke symbol og "
     "kjøres uten · numrene følger det som står på skjermen, så en gruppes pil er en smakebit og siden er "
     "oppslagsverket"},
    {"{live} rows are live today; the rest hold their numbers and read awaiting data, which is also the "
     "build order · risk and attribution are the two groups that need positions-level history the "
     "terminal does not store yet · this page carries no context chip on purpose: the menu makes no data "
     "call, and the client holds no portfolio state to show for free",
     "{live} rader er aktive i dag; resten beholder numrene sine og viser avventer data, som også er "
     "byggerekkefølgen · risiko og attribusjon er de to gruppene som trenger historikk på posisjonsnivå, "
     "som terminalen ikke lagrer ennå · denne siden har med vilje ingen kontekstbrikke: menyen gjør ingen "
     "datakall, og klienten har ingen porteføljetilstand å vise gratis"},
    {"Every entry runs the command the bar would run · click replaces this panel, Ctrl+click opens a new "
     "dock · numbers renumber with what is on screen, so a group's arrow is a peek and the page is the "
     "reference",
     "Hver oppføring kjører kommandoen kommandolinjen ville kjørt · klikk erstatter dette panelet, "
     "Ctrl+klikk åpner en ny dokk · numrene følger det som står på skjermen, så en gruppes pil er en "
     "smakebit og siden er oppslagsverket"},

    // Restart notices
    {"signed in — this account's appearance applies on the next start",
     "logget inn — utseendet lagret på denne kontoen tas i bruk ved neste oppstart"},
    {"signed in — this account's language applies on the next start",
     "logget inn — språket lagret på denne kontoen tas i bruk ved neste oppstart"},
    {"signed in — this account's appearance and language apply on the next start",
     "logget inn — utseendet og språket lagret på denne kontoen tas i bruk ved neste oppstart"},

    // Sign-in dialog
    {"Email", "E-post"},
    {"Password", "Passord"},
    {"Cancel", "Avbryt"},
    {"invalid email or password", "feil e-post eller passord"},
    {"{url} · unreachable ({error})", "{url} · ikke tilgjengelig ({error})"},
    {"{url} · server v{version}", "{url} · server v{version}"},
    {"password", "passord"},
    {"Forgot password?", "Glemt passordet?"},
    {"Create account…", "Opprett konto…"},
    {"Have an invitation?", "Har du en invitasjon?"},
    {"Confirm email…", "Bekreft e-post…"},
    {"{url} · checking…", "{url} · sjekker…"},
    {"enter email and password", "skriv inn e-post og passord"},
    {"signing in…", "logger inn…"},
    {"too many attempts — {detail}", "for mange forsøk — {detail}"},
    {"On the web at {site}: {signup} or {forgot}.", "På nettet på {site}: {signup} eller {forgot}."},
    {"create an account", "opprett en konto"},
    {"reset your password", "tilbakestill passordet"},
    {"the server answered without a session token", "serveren svarte uten en økttoken"},

    // Account dialogs
    {"Create account", "Opprett konto"},
    {"Join with an invitation", "Bli med via invitasjon"},
    {"Join", "Bli med"},
    {"Confirm your email", "Bekreft e-postadressen"},
    {"Confirm", "Bekreft"},
    {"Reset password", "Tilbakestill passord"},
    {"Send code", "Send kode"},
    {"Change password", "Bytt passord"},
    {"We will email you an eight-character code to confirm the address. Type it on the next screen and "
     "you are in.",
     "Vi sender deg en kode på åtte tegn på e-post for å bekrefte adressen. Skriv den inn på neste "
     "skjermbilde, så er du inne."},
    {"Type the code from your invitation email, the address it was sent to, and a password of your "
     "choosing. You will be signed in straight away.",
     "Skriv inn koden fra invitasjonen på e-post, adressen den ble sendt til, og et passord du velger "
     "selv. Du blir logget inn med en gang."},
    {"Check your inbox for an eight-character code and type it here.",
     "Se etter en kode på åtte tegn i innboksen din, og skriv den inn her."},
    {"Enter your email and we will send a code. Nothing changes until you use it.",
     "Skriv inn e-postadressen din, så sender vi en kode. Ingenting endres før du bruker den."},
    {"Name", "Navn"},
    {"Code", "Kode"},
    {"New password", "Nytt passord"},
    {"Current password", "Nåværende passord"},
    {"again", "igjen"},
    {"optional — what the terminal calls you", "valgfritt — hva terminalen kaller deg"},
    {"at least {count} characters", "minst {count} tegn"},
    {"the address the invitation was sent to", "adressen invitasjonen ble sendt til"},
    {"Send it again", "Send på nytt"},
    {"enter your email address", "skriv inn e-postadressen din"},
    {"password must be at least {count} characters", "passordet må ha minst {count} tegn"},
    {"the two passwords do not match", "de to passordene er ikke like"},
    {"enter the address the invitation was sent to", "skriv inn adressen invitasjonen ble sendt til"},
    {"enter the code from your invitation", "skriv inn koden fra invitasjonen"},
    {"enter the code from your inbox", "skriv inn koden fra innboksen"},
    {"if that address has an account, a code is on its way — it is good for one hour",
     "hvis adressen har en konto, er en kode på vei — den gjelder i én time"},
    {"sent — check your inbox again", "sendt — sjekk innboksen igjen"},
    {"creating your account…", "oppretter kontoen…"},
    {"joining…", "blir med…"},
    {"confirming…", "bekrefter…"},
    {"sending…", "sender…"},
    {"resetting…", "tilbakestiller…"},
    {"changing…", "endrer…"},

    // PRIV
    {"PRIV — your data", "PRIV — dine data"},
    {"What", "Hva"},
    {"How many", "Hvor mange"},
    {"Why it is here", "Hvorfor det er her"},
    {"What this terminal holds about you", "Hva denne terminalen har om deg"},
    {"counted from the database, not from a list", "talt opp fra databasen, ikke fra en liste"},
    {"The short version", "Kortversjonen"},
    {"Your account", "Kontoen din"},
    {"Usage recording", "Registrering av bruk"},
    {"End this account", "Avslutt denne kontoen"},
    {"save a copy…", "lagre en kopi…"},
    {"reload", "last inn på nytt"},
    {"loading…", "laster…"},
    {"building your copy…", "lager kopien din…"},
    {"saved to {path}", "lagret i {path}"},
    {"not saved", "ikke lagret"},
    {"nothing loaded yet — reload first", "ingenting lastet ennå — last inn på nytt først"},
    {"Account", "Konto"},
    {"Group", "Gruppe"},
    {"Member since", "Medlem siden"},
    {"Rows held", "Lagrede rader"},
    {"Signs in as", "Logger inn som"},
    {"Address confirmed", "Adresse bekreftet"},
    {"Sessions expire after", "Økter utløper etter"},
    {"{days} days", "{days} dager"},
    {"{rows} rows held", "{rows} rader lagret"},
    {"you have asked not to be counted · {rows} rows held",
     "du har bedt om ikke å bli talt med · {rows} rader lagret"},
    {"usage recording is switched off on this whole terminal",
     "registrering av bruk er slått av på hele denne terminalen"},
    {"yes", "ja"},
    {"no", "nei"},
    {"none", "ingen"},
    {"on", "på"},
    {"off", "av"},
    {"Portfolios", "Porteføljer"},
    {"Trades in them", "Handler i dem"},
    {"Watchlists", "Watchlister"},
    {"Names on them", "Navn på dem"},
    {"Alert rules", "Varselregler"},
    {"Custom indices", "Egendefinerte indekser"},
    {"Legs in them", "Ben i dem"},
    {"Saved preferences", "Lagrede innstillinger"},
    {"Days of usage counts", "Dager med brukstall"},
    {"Symbols you have opened", "Symboler du har åpnet"},
    {"Signed-in sessions", "Innloggede økter"},
    {"Unused sign-in codes", "Ubrukte innloggingskoder"},
    {"Your own holdings and their history", "Din egen beholdning og historikken"},
    {"The individual buys and sells you entered", "De enkelte kjøpene og salgene du registrerte"},
    {"Lists of names you follow", "Lister over navn du følger"},
    {"The names on those lists", "Navnene på disse listene"},
    {"Notes you wrote", "Notater du skrev"},
    {"Conditions you asked to be told about", "Forhold du har bedt om å få varsel om"},
    {"Baskets and spreads you built", "Kurver og spreader du har bygget"},
    {"The securities in them", "Verdipapirene i dem"},
    {"Your look, chart choices and weather location", "Utseendet ditt, diagramvalg og værsted"},
    {"How often you opened each function, by day", "Hvor ofte du åpnet hver funksjon, per dag"},
    {"Which symbols you opened, as a tally with no dates",
     "Hvilke symboler du åpnet, som en opptelling uten datoer"},
    {"Where you are signed in; expires by itself", "Hvor du er logget inn; utløper av seg selv"},
    {"A password-reset code, until it is used or expires",
     "En kode for å tilbakestille passord, til den brukes eller utløper"},
    {"do not count what I open", "ikke tell det jeg åpner"},
    {"delete my usage history", "slett brukshistorikken min"},
    {"Delete usage history", "Slett brukshistorikk"},
    {"erase my account…", "slett kontoen min…"},
    {"Erase this account", "Slett denne kontoen"},
    {"Erase", "Slett"},
    {"Your password", "Passordet ditt"},
    {"Type {login} to confirm", "Skriv {login} for å bekrefte"},
    {"account erased · {rows} rows deleted", "kontoen er slettet · {rows} rader slettet"},
    {"This terminal stores the account you sign in with, the things you make in it, the preferences "
     "that follow you between machines, and a count of how often you open each function. It is run by "
     "whoever gave you the login, on their own hardware.",
     "Denne terminalen lagrer kontoen du logger inn med, det du lager i den, innstillingene som følger "
     "deg mellom maskiner, og en opptelling av hvor ofte du åpner hver funksjon. Den drives av den som "
     "ga deg innloggingen, på deres egen maskinvare."},
    {"What you make is yours: nobody else signed in — including whoever runs the terminal — can read "
     "your portfolios, watchlists, notes, alert rules, custom indices or preferences. Which symbols you "
     "open is on the same footing, and this screen and MY are the only places it is shown.",
     "Det du lager, er ditt: ingen andre som er logget inn — heller ikke den som drifter terminalen — "
     "kan lese porteføljene, watchlistene, notatene, varselreglene, de egendefinerte indeksene eller "
     "innstillingene dine. Hvilke symboler du åpner, står på samme måte, og dette skjermbildet og MY er "
     "de eneste stedene det vises."},
    {"What the operator can see is how much the terminal is used and which functions, per account and "
     "per day. That is what a seat allocation is sized against. It is kept for as long as the account is.",
     "Det driften kan se, er hvor mye terminalen brukes og hvilke funksjoner, per konto og per dag. Det "
     "er dette tildelingen av seter dimensjoneres etter. Det lagres like lenge som kontoen."},
    {"Failed sign-in attempts are stored with the address and the IP address they came from, and "
     "deleted after {days} days. Signed-in sessions expire by themselves.",
     "Mislykkede innloggingsforsøk lagres med adressen og IP-adressen de kom fra, og slettes etter "
     "{days} dager. Innloggede økter utløper av seg selv."},
    {"The full record of processing is <b>docs/PERSONVERN_BRUKERE.md</b> in the terminal's own "
     "repository. Ask whoever runs this terminal for it.",
     "Den fullstendige protokollen over behandlingen er <b>docs/PERSONVERN_BRUKERE.md</b> i terminalens "
     "eget kodelager. Be den som drifter denne terminalen om å få den."},
    {"Switching this off stops new counting. What has already been counted stays until you delete it, "
     "which is the button below — they are two different asks.",
     "Å slå dette av stopper ny opptelling. Det som allerede er talt opp, blir liggende til du sletter "
     "det, som er knappen nedenfor — det er to forskjellige ønsker."},
    {"Delete every usage count this terminal holds for you? Your streaks and totals in MY start again "
     "from zero. Nothing else is touched.",
     "Slette alle brukstall denne terminalen har om deg? Rekkene og summene dine i MY begynner på null "
     "igjen. Ingenting annet berøres."},
    {"Deletes the account and everything in it, at once and for good. There is no undo and no operator "
     "copy.",
     "Sletter kontoen og alt i den, med en gang og for godt. Det kan ikke angres, og driften har ingen "
     "kopi."},
    {"This deletes the account and everything in it — portfolios, watchlists, notes, alerts, custom "
     "indices, preferences and usage counts. It cannot be undone, and nobody who runs this terminal can "
     "put it back. Save a copy first if you want one.",
     "Dette sletter kontoen og alt i den — porteføljer, watchlister, notater, varsler, egendefinerte "
     "indekser, innstillinger og brukstall. Det kan ikke angres, og ingen som drifter denne terminalen "
     "kan gjenopprette den. Lagre en kopi først hvis du vil ha en."},
    {"everything on this screen is your account alone · no operator and no group administrator can read "
     "your portfolios, notes, alerts, preferences or the symbols you open · what they can see is how much "
     "you use the terminal and which functions",
     "alt på dette skjermbildet gjelder bare kontoen din · verken driften eller noen gruppeadministrator "
     "kan lese porteføljene, notatene, varslene eller innstillingene dine eller symbolene du åpner · det "
     "de kan se, er hvor mye du bruker terminalen og hvilke funksjoner"},

    // SUB
    {"SUB — what gets sent to you", "SUB — hva som sendes til deg"},
    {"Summary", "Sammendrag"},
    {"One of your alert rules breaching, sent when it fires.",
     "En av varselreglene dine som brytes, sendt når den utløses."},
    {"send me these", "send meg disse"},
    {"as it happens", "fortløpende"},
    {"daily", "daglig"},
    {"weekly", "ukentlig"},
    {"Last sent {when}", "Sist sendt {when}"},
    {"Nothing sent yet.", "Ingenting sendt ennå."},
    {"When nothing happens", "Når ingenting skjer"},
    {"Where it goes", "Hvor det sendes"},
    {"Address", "Adresse"},
    {"Mail on this box", "E-post på denne boksen"},
    {"Replies go to", "Svar går til"},
    {"whoever runs this terminal", "den som drifter denne terminalen"},
    {"Goes to", "Sendes til"},
    {"Switched on", "Slått på"},
    {"Mail", "E-post"},
    {"working", "virker"},
    {"not configured", "ikke satt opp"},
    {"Nothing is sent to you.", "Ingenting sendes til deg."},
    {"{count} of 2 switched on", "{count} av 2 slått på"},
    {"A summary of your own things — the alerts that fired, what your portfolios are worth, the biggest "
     "movers on your watchlists.",
     "Et sammendrag av dine egne ting — varslene som ble utløst, hva porteføljene dine er verdt, de "
     "største bevegelsene på watchlistene dine."},
    {"A quiet period sends nothing. If no alert fired and there is nothing on your watchlists or in your "
     "portfolios, no summary goes out that day rather than an empty one.",
     "En rolig periode sender ingenting. Hvis ingen varsler ble utløst og det ikke er noe på watchlistene "
     "eller i porteføljene dine, sendes det ikke noe sammendrag den dagen i stedet for et tomt."},
    {"This account has no email address, so nothing can be sent. Add one in PRIV first.",
     "Denne kontoen har ingen e-postadresse, så ingenting kan sendes. Legg til en i PRIV først."},
    {"This terminal has no mail configured, so nothing is sent however these are set. Tell whoever runs "
     "it.",
     "Denne terminalen har ikke satt opp e-post, så ingenting sendes uansett hvordan disse er stilt inn. "
     "Si fra til den som drifter den."},
    {"nothing here is sent to anyone but you · this terminal never mails your positions, notes or "
     "watchlists to whoever runs it · turning a switch off stops the sending and changes nothing else",
     "ingenting her sendes til andre enn deg · denne terminalen sender aldri posisjonene, notatene eller "
     "watchlistene dine på e-post til den som drifter den · å slå av en bryter stopper utsendingen og "
     "endrer ingenting annet"},

    // Mail-delivery view
    {"Summaries", "Sammendrag"},
    {"Deliveries", "Utsendinger"},
    {"Day", "Dag"},
    {"Kind", "Type"},
    {"Outcome", "Utfall"},
    {"Count", "Antall"},
    {"Sent", "Sendt"},
    {"Failed", "Feilet"},
    {"Nothing to say", "Ingenting å melde"},
    {"Alert subscribers", "Abonnenter på varsler"},
    {"Summary subscribers", "Abonnenter på sammendrag"},
    {"last {days} days · whole box", "siste {days} dager · hele boksen"},
    {"mail is not configured on this box — nothing is sent",
     "e-post er ikke satt opp på denne boksen — ingenting sendes"},
    {"{failed} failed of {total} attempted", "{failed} feilet av {total} forsøkt"},
    {"nothing sent in this window", "ingenting sendt i dette vinduet"},
    {"{sent} sent, none failed", "{sent} sendt, ingen feilet"},
    {"delivery only · this screen cannot show who is subscribed or what was in a message, because the "
     "table it reads has no account column · NOTHING TO SAY is a subscription that came due with nothing "
     "to report, not a failure · days are UTC",
     "kun utsending · denne skjermen kan ikke vise hvem som abonnerer eller hva som sto i en melding, "
     "fordi tabellen den leser ikke har noen kontokolonne · INGENTING Å MELDE er et abonnement som "
     "forfalt uten noe å rapportere, ikke en feil · dager er UTC"},
};

}  // namespace

// Gives the rows as they stand in the table, duplicates and order included, which the map form
// need not show; that makes it the form for walking or checking the entries one by one. The span
// owns nothing, but the table has static storage, so the view stays valid for the whole run and
// can be kept. The table is constexpr, so it is ready before any dynamic initialisation and this
// can be called even from another static object's constructor. The texts are still UTF-8 here; a
// caller that needs a QString decodes them itself.
std::span<const CatalogueEntry> catalogue_nb_entries()
{
    // The span takes its length from the array's type, so adding or removing a row needs no count
    // to be updated.
    return STRINGS;
}

// Returns the same map on every call, built from the table by the first one. Keys match exactly,
// capitals included: "Password" gives "Passord" while "password" gives "passord", and "CHARTING"
// gives "DIAGRAM" while "Charting" gives "Diagrammer". Rows whose two sides are equal, such as
// "SYSTEM" or "Value at risk", go in like the others, so looking them up finds an entry rather
// than nothing. Placeholders such as {count} are stored as plain text; nothing here fills them in,
// so the braces and the name inside must survive translation unchanged.
const translation::Catalogue& catalogue_nb()
{
    // The lambda is called on the spot, which lets the map be const and still be filled row by
    // row. As a function-local static it is initialised once: if several threads make the first
    // call together, one builds the map and the others wait for it. Nothing is decoded until some
    // code asks for the map, so a run that never calls this function does not pay for it.
    static const translation::Catalogue map = [] {
        translation::Catalogue out;
        // Makes room for one entry per row up front, so the map need not grow again and again
        // while it fills. std::size counts the array's rows at compile time and returns an
        // unsigned size, while Qt's containers count in the signed qsizetype, hence the cast.
        out.reserve(static_cast<qsizetype>(std::size(STRINGS)));
        // Both sides are decoded explicitly as UTF-8 because keys and values hold characters
        // outside ASCII, such as "·", "—", "…" and the Norwegian letters. "VÆR" is four bytes in
        // the table and becomes three UTF-16 units; read as Latin-1 it would become four wrong
        // ones, and a key misread that way would never match the text a screen asks for. The
        // source therefore has to be saved and compiled as UTF-8. A long text written as several
        // adjacent literals reaches this loop as one string, joined with nothing between the
        // pieces: "Indices and " followed by "commodities" needs the blank inside the quotes.
        // Rewrapping an entry is harmless as long as those blanks are kept.
        for (const CatalogueEntry& e : STRINGS)
            out.insert(QString::fromUtf8(e.english), QString::fromUtf8(e.norwegian));
        // The finished map is moved or built directly in place, not copied entry by entry, and the
        // parentheses after the lambda are what run it; without them the initialiser would be the
        // lambda itself and not a map.
        return out;
    }();
    // Callers get a reference to the one shared map, so a lookup costs no copy of the catalogue.
    // It is const and nothing changes it after it is built, so several threads can read it at once
    // without a lock. The reference stays valid until static objects are destroyed at exit, which
    // matters to code that still looks up texts from a static object's destructor.
    return map;
}
